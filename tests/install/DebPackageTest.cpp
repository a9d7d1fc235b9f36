// The Debian package CPack makes of the install: its declared dependencies, its files under
// /usr, and the program unpacked from it running. Skipped, saying so, where dpkg-deb or
// dpkg-shlibdeps is not installed.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using testsupport::RunCommand;

TEST(DebPackage, DeclaresWhatItNeedsAndRunsUnpacked) {
    // "command -v" is built into the shell, so it has to be run through sh. The first tool not
    // found skips the whole test.
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps"})
        if (RunCommand({"sh", "-c", std::string("command -v ") + tool}).exitCode != 0)
            GTEST_SKIP() << tool << " is not installed: no package is made";
    testsupport::TempDir dir;
    // The -B directory keeps the package and cpack's working files out of the build tree.
    const auto made = RunCommand({"cpack", "--config", std::string(TAVELO_BUILD_DIR) + "/CPackConfig.cmake",
                                  "-B", dir.path().string()},
                                 {}, 600);
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    // The package is picked by its extension, so the test does not depend on how the file is
    // named.
    fs::path deb;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().extension() == ".deb") deb = e.path();
    ASSERT_FALSE(deb.empty()) << made.out;

    // With -f and a field name, dpkg-deb prints just that field.
    const auto depends = RunCommand({"dpkg-deb", "-f", deb.string(), "Depends"});
    ASSERT_EQ(depends.exitCode, 0) << depends.err;
    // Linked (found by dpkg-shlibdeps) and loaded when first needed (declared by hand).
    for (const char* package : {"libqt6core6", "libebur128-1", "libportaudio2", "libasound2",
                                "libsndfile1", "qt6-qpa-plugins", "fonts-dejavu-core"})
        EXPECT_NE(depends.out.find(package), std::string::npos) << depends.out;

    const auto contents = RunCommand({"dpkg-deb", "-c", deb.string()});
    // A line of the listing ends with the path, so the added newline asks for the whole name: a
    // "tavelolite.1.gz" would not pass for "tavelolite.1".
    for (const char* file :
         {"./usr/bin/tavelolite", "./usr/lib/libzvwave.so", "./usr/share/tavelolite/htmlhelp/TaveloLite.htm",
          "./usr/share/applications/org.tavelolite.TaveloLite.desktop",
          "./usr/share/mime/packages/org.tavelolite.TaveloLite.xml",
          "./usr/share/metainfo/org.tavelolite.TaveloLite.metainfo.xml",
          "./usr/share/man/man1/tavelolite.1", "./usr/share/icons/hicolor/48x48/apps/org.tavelolite.TaveloLite.png"})
        EXPECT_NE(contents.out.find(std::string(file) + "\n"), std::string::npos) << file;

    // -x only unpacks. Nothing is installed, so the program has to find its files in a tree that
    // is not /usr.
    const fs::path root = dir.path() / "root";
    ASSERT_EQ(RunCommand({"dpkg-deb", "-x", deb.string(), root.string()}).exitCode, 0);
    const std::string program = (root / "usr/bin/tavelolite").string();
    const std::string song = dir.file("song.zvw");
    // The order matters: create makes the song, set selects its track, record needs both, and
    // mixdown reads what was recorded.
    for (const std::vector<std::string>& step :
         {std::vector<std::string>{program, "--version"},
          {program, "create", song, "--tracks=1"},
          {program, "set", song, "--record=1", "--play=1"},
          {program, "record", song, "--seconds=0.5", "--audio=virtual"},
          {program, "mixdown", song, dir.file("mix.raw")}}) {
        const auto r = RunCommand(step);
        // A failed step does not stop the loop, so the steps after it may fail as a consequence;
        // the first one reported is the one to look at.
        EXPECT_EQ(r.exitCode, 0) << step[1] << ": " << r.err;
    }
}
