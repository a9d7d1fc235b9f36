// Passes started from the window on the virtual devices: which pass PLAY chooses, what the
// window says and shows afterwards, the countdown, the close rule, and the strip rules that
// hold during a pass.

#include "MainWindowTestSupport.h"

#include "startup/ZvProgram.h"
#include "startup/ZvRoundTripStore.h"
#include "startup/ZvSettings.h"
#include "ui/controls/ZBarMeter.h"
#include "ui/controls/ZDeckSlider.h"
#include "ui/controls/ZTwoWaySwitch.h"
#include "ui/main/fDelay.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <sys/stat.h>

namespace maintest {
namespace {

using testsupport::ReadBytes;

// Runs playback, recording and overdub passes through the real window on virtual devices and
// checks the activity, message, switches and file bytes that result. A test usually builds a
// recording with chosen track settings, opens it, arms REC and presses PLAY. PLAY does not return
// until the pass is over, so whatever must be seen or done during a pass happens in a callback or
// timer that the pass's event loop runs. Tests that open several recordings drop the window first,
// because they reuse one file name. Results are often read back from disk, so that a change held
// only in memory cannot satisfy them.
class fMainPassTest : public MainWindowTest {
protected:
    // A recording of `frames` frames whose tracks are set as given, opened in the window.
    std::string OpenWith(int tracks, std::int64_t frames, std::vector<int> record,
                         std::vector<int> play) {
        // Track numbers in both lists count from 1. A track in neither list is explicitly switched
        // off, so nothing depends on the settings the recipe leaves behind.
        RecordingRecipe recipe;
        recipe.tracks = tracks;
        recipe.rate = 32000;
        recipe.frames = frames;
        const std::string path = Recording("take.zvw", recipe);
        // A separate engine with a host of its own stores the track settings before the window
        // opens, so the window meets them as it would any existing recording.
        ZvNullHost host;
        ZvWaveMultitrack e(&host);
        e.setRecordingFileName(path);
        e.LoadWaveFileHeader();
        for (int t = 1; t <= tracks; ++t) {
            e.setTrackRecordSetting(t, std::find(record.begin(), record.end(), t) != record.end());
            e.setTrackPlaybackSetting(t, std::find(play.begin(), play.end(), t) != play.end());
        }
        e.Update();
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void and
        // this one returns the path.
        EXPECT_TRUE(e.UpdateWaveFileHeader());
        Open();
        return path;
    }
    // The activity the window is in, seen once the pass lets events run.
    fMain::Activity PassKind(bool rec) {
        // A click toggles REC. Pass true only when REC is out; with REC already armed, true would
        // disarm it and start a playback instead.
        if (rec) Click(window->RecordSelect());
        // Stays Idle if the callback never runs, which is how the tests recognise a pass that was
        // refused before it started.
        fMain::Activity seen = fMain::Activity::Idle;
        PlayAndStop([&] {
            seen = window->CurrentActivity();
            return true;
        });
        return seen;
    }
    // Gives -1 when the file cannot be examined, so a missing file also fails the "greater than
    // 3000" checks.
    static std::int64_t FileSize(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
    }
};

TEST_F(fMainPassTest, PlayWithRecChoosesTheRecordingPassForAnEmptyRecordingOrWithoutFullDuplex) {
    // Empty recording: a recording pass, even with full duplex.
    OpenWith(2, 0, {1}, {1});
    // Both tracks are empty here, so the choice rests on the recording's length and not on track 1
    // being set to play.
    EXPECT_EQ(PassKind(true), fMain::Activity::Record);
    EXPECT_EQ(Message(), "Recording Stopped");
    EXPECT_GT(FileSize(window->Engine()->RecordingFileName()), 3000);

    // Sound and full duplex: an overdub.
    window.reset();
    OpenWith(2, 32000, {2}, {1});
    EXPECT_EQ(PassKind(true), fMain::Activity::Edit);

    // Sound without full duplex: never an overdub. The recording pass would silence track 1,
    // so it is asked first; No leaves the file as it was.
    window.reset();
    const std::string path = OpenWith(2, 32000, {2}, {1});
    Program().FullDuplexAvailable = false;
    // Taken after opening and just before the pass, so the later comparison covers only what the
    // refused pass might have written.
    const auto before = ReadBytes(path);
    EXPECT_EQ(PassKind(true), fMain::Activity::Idle);
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_TRUE(prompter.questions[0].contains("silent"));
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(State(window->Play()), "E0");
    // Queues Yes for the next question. The pass before ran with no answer queued, and that
    // counted as No.
    prompter.answers.push_back(true);
    EXPECT_EQ(PassKind(false), fMain::Activity::Record) << "REC stays armed after No";
}

TEST_F(fMainPassTest, SafeRecordPopsTheRecordSelectorsOutAfterAPass) {
    for (const bool safe : {true, false}) {
        window.reset();
        // Nothing is set to play and the recording is empty, so REC leads to a recording pass with
        // both selectors pressed in.
        const std::string path = OpenWith(2, 0, {1, 2}, {});
        window->SafeRecord()->setValue(safe ? 1 : 0);
        PassKind(true);
        for (int t = 1; t <= 2; ++t) {
            EXPECT_EQ(window->chRecord(t)->Value(), safe ? 0 : 1) << "safe " << safe;
            EXPECT_EQ(window->Engine()->TrackRecordSetting(t), !safe);
        }
        // A fresh engine reads the header from disk. The window's own engine could show the right
        // value without it ever having been stored.
        ZvNullHost host;
        ZvWaveMultitrack stored(&host);
        stored.setRecordingFileName(path);
        stored.LoadWaveFileHeader();
        EXPECT_EQ(stored.TrackRecordSetting(1), !safe) << "what the file keeps, safe " << safe;
        // REC pops out after every pass.
        EXPECT_EQ(State(window->RecordSelect()), "E0");
    }
}

// The limit counts selectors, not positions: tracks 1 and 3 are not neighbours, yet they use up
// both places, so track 4 is refused.
TEST_F(fMainPassTest, AThirdRecordSelectorIsRefusedAndNothingChanges) {
    const std::string path = OpenWith(4, 0, {1, 3}, {});
    const auto before = ReadBytes(path);
    Click(window->chRecord(4));
    EXPECT_EQ(Message(), "No more than two tracks can be set to record at a time");
    // The clicked selector has to come out again by itself, or the window would show a track armed
    // that the engine does not record.
    EXPECT_EQ(window->chRecord(4)->Value(), 0);
    EXPECT_EQ(window->chRecord(1)->Value(), 1);
    EXPECT_EQ(window->chRecord(3)->Value(), 1);
    EXPECT_FALSE(window->Engine()->TrackRecordSetting(4));
    EXPECT_EQ(ReadBytes(path), before);
    // Tracks 1 and 3 are the pair: left input to 1, right to 3.
    EXPECT_EQ(window->Engine()->FirstRecordTrack(), 1);
    EXPECT_EQ(window->Engine()->SecondRecordTrack(), 3);
}

TEST_F(fMainPassTest, MetersOffZeroesTheMetersAndIsStored) {
    OpenWith(2, 0, {}, {1, 2});
    // The meters get readings above zero first, otherwise the zero checks below would hold even if
    // the switch did nothing.
    window->ChannelMeter(1)->setValue(20000);
    window->ChannelMeter(2)->setValue(9000);
    Click(window->PlaybackMeters());
    EXPECT_EQ(window->ChannelMeter(1)->Value(), 0);
    EXPECT_EQ(window->ChannelMeter(2)->Value(), 0);
    EXPECT_EQ(GetSetting("Current", "PlaybackMeters", ""), "False");
    EXPECT_FALSE(window->Engine()->PlaybackMeters);
    // The stored switches reach the window at every load, recording or not.
    window.reset();
    SaveSetting("Wavefile", "Current", "");
    Open();
    EXPECT_EQ(window->PlaybackMeters()->Value(), 0);
}

TEST_F(fMainPassTest, PositionsDragTheStopAlongAndComeBackAfterAPass) {
    OpenWith(2, 320000, {2}, {1});
    Click(window->PositioningSwitch());
    ASSERT_TRUE(window->Engine()->PositioningOn());
    // The stop is put at 300 first, so moving the start to 500 passes it and has to carry it along
    // to 500.
    window->PositionStop()->setValue(300);
    window->Position()->setValue(500);
    EXPECT_EQ(window->PositionStop()->value(), 500) << "the stop moves along with the start";
    // The coupling works one way only. Pulling the stop back to 400 leaves the start at 500, and
    // that reversed pair is what the refused pass below needs.
    window->PositionStop()->setValue(400);
    EXPECT_EQ(window->Position()->value(), 500) << "the stop may lie below the start";
    // The labels show where the engine starts: its frame, never a place of their own.
    const int start = window->Engine()->PositionStartFrame();
    // Frames count from 1, so the time before the start is one frame less: a start at frame 1
    // shows time zero.
    EXPECT_EQ(window->lTimeStart()->text().toStdString(),
              window->Engine()->ConvFramesToMinsSecsTenths(start - 1));

    // A stop before the start: refused before anything starts.
    const std::string path = window->Engine()->RecordingFileName();
    // Started without REC, so the refusal leaves REC out and the next call, with true, arms it
    // rather than releasing it.
    EXPECT_EQ(PassKind(false), fMain::Activity::Idle);
    EXPECT_EQ(Message(), "Stop must lie after Start");
    window->PositionStop()->setValue(700);
    EXPECT_EQ(PassKind(true), fMain::Activity::Edit);
    EXPECT_EQ(State(window->PositioningSwitch()), "E1");
    EXPECT_EQ(State(window->Position()), "E");
    // The pass moves through the recording, so 500 and 700 here mean that both positions were put
    // back where the user had set them.
    EXPECT_EQ(window->Position()->value(), 500);
    EXPECT_EQ(window->PositionStop()->value(), 700);
}

TEST_F(fMainPassTest, PlaybackSaysHowItEnded) {
    OpenWith(2, 16000, {}, {1});
    // Nothing presses STOP here. The click returns when the 16000 frames, half a second at 32000 a
    // second, have been played.
    Click(window->Play());
    EXPECT_EQ(Message(), "Playback Completed");
    // In real time, so that STOP comes before the end.
    setenv("TAVELOLITE_VIRTUAL_PACE", "realtime", 1);
    PassKind(false);
    EXPECT_EQ(Message(), "Playback Stopped");
    // Back to the fast pace, as no STOP is needed next: the injected write fault has to end this
    // playback by itself.
    setenv("TAVELOLITE_VIRTUAL_PACE", "fast", 1);
    setenv("TAVELOLITE_VIRTUAL_FAULT", "write=11", 1);
    Click(window->Play());
    EXPECT_EQ(Message(), "Playback Failed");
    EXPECT_FALSE(prompter.messages.empty()) << "the reason is told";
    unsetenv("TAVELOLITE_VIRTUAL_FAULT");
    // No track to play.
    window->chPlayback(1)->setValue(0);
    window.reset();
    // With neither track set to play, PLAY must refuse and pop out again instead of staying
    // pressed with no pass behind it.
    OpenWith(2, 16000, {}, {});
    Click(window->Play());
    EXPECT_EQ(Message(), "No tracks have been selected for playback!");
    EXPECT_EQ(State(window->Play()), "E0");
}

TEST_F(fMainPassTest, StopOrClosingTheCountdownCallsThePassOff) {
    // A long countdown keeps the take from starting by itself before the callback has stopped or
    // closed it.
    SaveSetting("General", "RecordDelay", "30");
    for (const bool closeIt : {false, true}) {
        window.reset();
        const std::string path = OpenWith(2, 0, {1}, {});
        window->DelayedRecording()->setValue(1);
        const auto before = ReadBytes(path);
        Click(window->RecordSelect());
        bool counting = false;
        PlayAndStop([&] {
            // The countdown window may not exist, so the pointer is tested before it is asked
            // whether it is visible.
            counting = window->Delay() && window->Delay()->isVisible();
            // The window stays open while the countdown runs.
            window->close();
            EXPECT_TRUE(window->isVisible());
            if (closeIt) {
                window->Delay()->close();
                // Closing the countdown has already called the pass off, so this round must end
                // without the STOP that returning true asks for.
                return false;
            }
            return true;
        });
        EXPECT_TRUE(counting);
        // The last message is compared, not the number of them, because both rounds of the loop
        // add to the same list. The countdown already counts as recording for the close rule.
        EXPECT_EQ(prompter.messages.back(),
                  "Tavelo is still recording. Press STOP before closing Tavelo.");
        EXPECT_EQ(Message(), "Recording Stopped");
        EXPECT_EQ(ReadBytes(path), before) << "nothing was recorded";
        EXPECT_EQ(window->CurrentActivity(), fMain::Activity::Idle);
    }
}

TEST_F(fMainPassTest, StartNowEndsTheCountdownAndTheTakeBegins) {
    SaveSetting("General", "RecordDelay", "30");
    const std::string path = OpenWith(2, 0, {1}, {});
    window->DelayedRecording()->setValue(1);
    Click(window->RecordSelect());
    bool counted = false, started = false;
    // The handler refers to the two flags above. The timer is declared after them and so destroyed
    // before them, and it cannot fire into dead variables.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (window->Delay() && !window->Delay()->Cancelled) {
            // Read before the click, while the counter still shows the full delay. This shows that
            // the countdown really began at the stored 30.
            counted = window->Delay()->lCounter()->text() == "30";
            window->Delay()->Command1()->click();
        } else if (window->CurrentActivity() == fMain::Activity::Record) {
            started = true;
            // Once something has reached the file.
            if (window->Engine()->TotalBytesWritten > 0) window->StopPass();
        }
    });
    // The timer must run before PLAY is clicked, since that click returns only after the handler
    // has stopped the pass.
    poll.start(5);
    Click(window->Play());
    EXPECT_TRUE(counted);
    EXPECT_TRUE(started);
    EXPECT_GT(FileSize(path), 3000);
    // The take holds the input (the virtual input's tone), not silence.
    const auto file = ReadBytes(path);
    int loudest = 0;
    // Joins two bytes, low byte first, into a signed 16-bit sample: 0x60 and 0xF0 give 0xF060,
    // which is -4000 with a magnitude of 4000. The bound i + 1 leaves out an odd last byte.
    for (std::size_t i = 3000; i + 1 < file.size(); i += 2)
        loudest = std::max(loudest, std::abs(static_cast<int>(static_cast<std::int16_t>(file[i] | (file[i + 1] << 8)))));
    EXPECT_GT(loudest, 4000);
}

TEST_F(fMainPassTest, TheWindowClosesRightAfterAnOverdubThatRanToItsEnd) {
    OpenWith(2, 16000, {2}, {1});
    Click(window->RecordSelect());
    Click(window->Play());
    EXPECT_EQ(Message(), "Editing Completed");
    // A pass that ends by itself must clear the activity just as STOP does, or the close rule
    // would still hold the window open.
    EXPECT_TRUE(window->close());
}

TEST_F(fMainPassTest, TheCloseRuleHoldsUntilThePassHasReturned) {
    struct Case {
        bool rec;
        std::int64_t frames;
        const char* message;
    };
    // REC and the length together select the pass: sound without REC plays, sound with REC
    // overdubs, and REC on an empty recording records. Each kind has its own wording.
    const Case cases[] = {
        {false, 320000, "Tavelo is still playing. Press STOP before closing Tavelo."},
        {true, 320000, "Tavelo is still recording/playing. Press STOP before closing Tavelo."},
        {true, 0, "Tavelo is still recording. Press STOP before closing Tavelo."},
    };
    for (const Case& c : cases) {
        window.reset();
        OpenWith(2, c.frames, {2}, {1});
        if (c.rec) Click(window->RecordSelect());
        bool refused = false;
        PlayAndStop([&] {
            // STOP clears the engine's flags at once; the pass is still ending.
            window->StopPass();
            // The window must go by whether the pass has returned, not by the engine's flags, or
            // it would close underneath a pass still using it.
            refused = !window->close();
            return true;
        });
        EXPECT_TRUE(refused) << c.message;
        EXPECT_EQ(prompter.messages.back(), c.message);
    }
}

TEST_F(fMainPassTest, AnOverdubKeepsAtLeastOneRecordTrack) {
    OpenWith(2, 320000, {2}, {1});
    setenv("TAVELOLITE_VIRTUAL_PACE", "realtime", 1);
    Click(window->RecordSelect());
    bool kept = false;
    PlayAndStop([&] {
        // Track 2 is the only one armed, so this click would leave the overdub without a track to
        // record into.
        Click(window->chRecord(2));
        // Looked at while the pass still runs, and in both places, because the selector and the
        // engine have to agree.
        kept = window->chRecord(2)->Value() == 1 && window->Engine()->TrackRecordSetting(2);
        return true;
    });
    EXPECT_TRUE(kept);
    // Only the first word is compared, so it does not matter whether the overdub was stopped or
    // reached its end.
    EXPECT_EQ(Message().left(7), "Editing");
}

TEST_F(fMainPassTest, AHeaderThatCannotBeWrittenIsToldOnceUntilAWriteSucceeds) {
    const std::string path = OpenWith(2, 0, {}, {1});
    const auto bytes = ReadBytes(path);
    // A fader dragged over a recording whose file has gone: one message, not one a step.
    ::unlink(path.c_str());
    // Twenty values, 10 to 29, each call for a header write that fails, yet only the first failure
    // may be reported.
    for (int v = 10; v < 30; ++v) window->ChannelVolume(1)->setValue(v);
    EXPECT_EQ(prompter.messages.size(), 1u);
    testsupport::WriteBytes(path, bytes);
    // This write succeeds and says nothing, but it ends the silence: the next failure, at 41, is
    // reported as the second message.
    window->ChannelVolume(1)->setValue(40);
    EXPECT_EQ(prompter.messages.size(), 1u);
    ::unlink(path.c_str());
    window->ChannelVolume(1)->setValue(41);
    EXPECT_EQ(prompter.messages.size(), 2u) << "told again after a write succeeded";
}

TEST_F(fMainPassTest, ProtectionSetByAnotherProgramIsReadBeforeRecording) {
    const std::string path = OpenWith(2, 0, {1}, {});
    {
        // The window has already read the header as unprotected. This engine changes it on disk
        // behind the window's back and is gone before the pass is tried.
        ZvNullHost host;
        ZvWaveMultitrack other(&host);
        other.setRecordingFileName(path);
        other.LoadWaveFileHeader();
        other.setProtectTab(true);
        ASSERT_TRUE(other.UpdateWaveFileHeader());
    }
    // Taken after the other program's write, so the comparison covers only the refused pass.
    const auto before = ReadBytes(path);
    EXPECT_EQ(PassKind(true), fMain::Activity::Idle);
    ASSERT_FALSE(prompter.messages.empty());
    EXPECT_TRUE(prompter.messages.back().contains("write protected"));
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(State(window->RecordSelect()), "D2");
    // On this tab 0 means protected and 1 recordable, so the window has taken over what it found
    // in the file.
    EXPECT_EQ(window->ProtectTab()->Value(), 0);
    // A header rewrite keeps the protection the other program set.
    window->ChannelPan(1)->setValue(5);
    // Read from disk again, because the window rewriting the header from its older copy would have
    // wiped out the protection.
    ZvNullHost host;
    ZvWaveMultitrack again(&host);
    again.setRecordingFileName(path);
    again.LoadWaveFileHeader();
    EXPECT_TRUE(again.ProtectTab());
}

// A recording made anew (its file had gone) records into the tracks it starts with.
TEST_F(fMainPassTest, ARecordingMadeAnewRecordsIntoItsFirstTracks) {
    const std::string path = dir.file("anew.zvw");
    // Only the path is stored and no file is made, so opening the window has to create the
    // recording itself.
    SaveSetting("Wavefile", "Current", path);
    Open();
    ASSERT_TRUE(window->Engine());
    ASSERT_EQ(window->chRecord(1)->Value(), 1);
    Click(window->RecordSelect());
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (window->CurrentActivity() == fMain::Activity::Record &&
            window->Engine()->TotalBytesWritten > 0)
            window->StopPass();
    });
    poll.start(5);
    Click(window->Play());
    const auto file = ReadBytes(path);
    ASSERT_GT(file.size(), 3000u);
    int loudest[4] = {};
    for (std::size_t i = 3000; i + 1 < file.size(); i += 2) {
        const int v = static_cast<std::int16_t>(file[i] | (file[i + 1] << 8));
        // Samples of the four tracks alternate, so the sample's index modulo 4 gives its track: at
        // i = 3010 the index is 5, which is slot 1, track 2.
        int& l = loudest[((i - 3000) / 2) % 4];
        l = std::max(l, std::abs(v));
    }
    EXPECT_GT(loudest[0], 4000) << "track 1 took the left input";
    EXPECT_GT(loudest[1], 4000) << "track 2 took the right input";
    // Exactly zero, not merely quiet: tracks that were not armed must receive none of the input.
    EXPECT_EQ(loudest[2], 0);
    EXPECT_EQ(loudest[3], 0);
}

// An overdub from the window takes the round trip measured for its devices.
TEST_F(fMainPassTest, AnOverdubUsesTheMeasuredRoundTrip) {
    OpenWith(2, 64000, {2}, {1});
    // Stored under both devices and the rate, which must be the 32000 that OpenWith uses. It is
    // saved after the window opened, so the value has to be looked up when the pass starts.
    ASSERT_TRUE(SaveRoundTrip(Program().WaveInDeviceId, Program().WaveOutDeviceId, 32000, 1234));
    EXPECT_EQ(PassKind(true), fMain::Activity::Edit);
    EXPECT_EQ(window->Engine()->RoundTripFrames(), 1234);
}

} // namespace
} // namespace maintest

