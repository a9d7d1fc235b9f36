/*
 * Points the settings, data, display and audio variables at private or virtual places before the
 * tests run, and removes the temporary roots afterwards.
 */
#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

// Keeps every test away from the user's own settings, recordings and sound card.
int main(int argc, char** argv) {
    const auto& root = testsupport::TestRoot();
    std::filesystem::create_directories(root / "config");
    std::filesystem::create_directories(root / "data");
    // setenv copies the text, so the temporary path may go at once.
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TAVELOLITE_AUDIO", "virtual", 1);
    setenv("TAVELOLITE_VIRTUAL_PACE", "fast", 1);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    testsupport::RemoveTestRoots();
    return rc;
}
