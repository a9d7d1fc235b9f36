#pragma once

// What the dialog tests share: a prompter that answers for the user and remembers what it was
// shown, a clean settings store for every test, and recordings made to order.

#include "engine/ZvWaveMultitrack.h"
#include "ui/dialogs/ZvPrompter.h"

#include "support/TestSupport.h"
#include "ui/UiTest.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace dialogtest {

using testsupport::TempDir;

// Answers questions from a script (No when the script is empty) and keeps every text.
struct ScriptedPrompter : ZvPrompter {
    std::vector<QString> messages;
    std::vector<QString> questions;
    std::deque<bool> answers;

    ScriptedPrompter() { SetPrompter(this); }
    ~ScriptedPrompter() override { SetPrompter(nullptr); }
    void Message(QWidget*, const QString& text) override { messages.push_back(text); }
    bool Ask(QWidget*, const QString& text) override {
        questions.push_back(text);
        if (answers.empty()) return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
};

// Every test starts from an empty store and with the offscreen application made.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::App();
        ClearSettings();
    }
    void TearDown() override { ClearSettings(); }
    static void ClearSettings() {
        QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("TaveloLite"),
                    QStringLiteral("TaveloLite"));
        s.clear();
        s.sync();
    }
    ScriptedPrompter prompter;
};

// Sample of track t (1-based) in frame f (1-based) of the recordings made below: every track
// and frame differs, and the values reach both ends of the range.
inline std::int16_t TestSample(std::int64_t f, int t) {
    return static_cast<std::int16_t>((f * 977 + t * 8191) % 65536 - 32768);
}

struct RecordingRecipe {
    int tracks = 4;
    int rate = 44100;
    std::int64_t frames = 0;
    std::string title;
    std::string author;
    bool protect = false;
    // Sample of track t in frame f; TestSample when not given.
    std::function<std::int16_t(std::int64_t, int)> sample;
};

// Writes a recording: the engine's header, then the frames.
void MakeRecording(const std::string& path, const RecordingRecipe& recipe);

} // namespace dialogtest
