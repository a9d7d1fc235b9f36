// The window's states, column by column: no recording, open and idle, and during a playback,
// an overdub and a recording, each looked at on the live window while its pass runs.

#include "MainWindowTestSupport.h"

#include "startup/ZvProgram.h"
#include "startup/ZvSettings.h"
#include "ui/controls/ZBarMeter.h"
#include "ui/controls/ZDeckSlider.h"
#include "ui/controls/ZTwoWaySwitch.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <map>

namespace maintest {
namespace {

// Compares the live window with a table that has one row for each group of controls and one column
// for each situation, from no recording to a running recording pass. Every control's state is
// turned into a short string; a snapshot collects these by row name and is then checked against
// one column. During a pass the snapshot is taken inside the pass's callback and compared only
// after the pass has ended. The enumerators index both the column names and the expected strings,
// so their order must match in all three places, and kColumns must stay last because it gives the
// count. A second test calls the transport methods directly, without a pass.
enum Column { NoRecording, Idle, Playback, Edit, Record, kColumns };
// Used only in failure messages, but indexed by Column: a new column needs its name at the same
// place here.
const char* const kColumnNames[] = {"no recording", "open and idle", "playback", "overdub",
                                    "recording"};

struct Row {
    // Also the key of the snapshot map, so two rows must not share a name or the later one would
    // overwrite the earlier.
    const char* what;
    std::function<std::string(fMain&)> state;
    // A row with too few strings still compiles. The rest are empty and would be compared as such.
    std::string expected[kColumns];
};

// The order is record, play, pan, fader, meter. The selectors give a letter and a value, the other
// three a letter only, as in "E1 E1 E E E".
std::string Strip(fMain& w, int n) {
    return State(w.chRecord(n)) + " " + State(w.chPlayback(n)) + " " + State(w.ChannelPan(n)) +
           " " + State(w.ChannelVolume(n)) + " " + State(w.ChannelMeter(n));
}

// Names the enabled buttons in the fixed order of the list, separated by commas. No button enabled
// gives an empty string, which is what the table expects during every pass.
std::string Toolbar(fMain& w) {
    std::string on;
    for (const char* key :
         {"New", "Open", "Close", "Erase", "Mixdown", "Waveform", "Options", "Sound", "Help"})
        if (w.ToolbarButton(QLatin1String(key))->isEnabled()) on += std::string(on.empty() ? "" : ",") + key;
    return on;
}

std::string Picture(fMain& w) {
    switch (w.CassetteInFront()) {
    case fMain::Cassette::Logo:
        return "logo";
    case fMain::Cassette::CassetteOnly:
        return "cassette";
    case fMain::Cassette::CassetteAndLogo:
        return "cassette and logo";
    }
    // Reached only by a value outside the three cases. No row expects it, so it shows up as a
    // failed comparison.
    return "?";
}

// Tracks 1 and 2 of a 2-track recording: track 1 set to record and play, track 2 to play.
const std::vector<Row>& Rows() {
    // Built once, at the first call, and shared afterwards. In the strings E and D stand for
    // enabled and disabled, and a digit is the control's value. Strip 1 reads "E1 E1 E E E" when
    // idle and "D1 D1 D D E" while recording: the same selectors are pressed, but everything
    // except the meter is locked.
    static const std::vector<Row> rows = {
        {"strip 1 (rec, play, pan, fader, meter)", [](fMain& w) { return Strip(w, 1); },
         {"D0 D0 D D D", "E1 E1 E E E", "D1 E1 E E E", "E1 E1 E E E", "D1 D1 D D E"}},
        {"strip 2", [](fMain& w) { return Strip(w, 2); },
         {"D0 D0 D D D", "E0 E1 E E E", "D0 E1 E E E", "E0 E1 E E E", "D0 D1 D D E"}},
        {"strip 3, beyond the recording", [](fMain& w) { return Strip(w, 3); },
         {"D0 D0 D D D", "D2 D2 D D D", "D2 D2 D D D", "D2 D2 D D D", "D2 D2 D D D"}},
        {"strip 8", [](fMain& w) { return Strip(w, 8); },
         {"D0 D0 D D D", "D2 D2 D D D", "D2 D2 D D D", "D2 D2 D D D", "D2 D2 D D D"}},
        {"track numbers", [](fMain& w) { return State(w.lChannelNo(1)) + State(w.lChannelNoTop(1)); },
         {"DD", "EE", "EE", "EE", "EE"}},
        {"tool bar", Toolbar,
         {"New,Open,Options,Sound,Help", "Close,Erase,Mixdown,Waveform,Options,Sound,Help", "", "",
          ""}},
        {"mono/stereo", [](fMain& w) { return State(w.RecordChannels()) + State(w.PlaybackChannels()); },
         {"D0D0", "E1E1", "D1D1", "D1D1", "D1D1"}},
        {"protect tab", [](fMain& w) { return State(w.ProtectTab()); },
         {"D2", "E1", "D1", "D1", "D1"}},
        {"safe record", [](fMain& w) { return State(w.SafeRecord()); },
         {"D1", "E1", "E1", "E1", "E1"}},
        {"delay, meters, fast meters",
         [](fMain& w) {
             // These three switches read the same in every column, so neither a missing recording
             // nor a running pass may lock or change them.
             return State(w.DelayedRecording()) + State(w.PlaybackMeters()) + State(w.FastMeters());
         },
         {"E0E1E0", "E0E1E0", "E0E1E0", "E0E1E0", "E0E1E0"}},
        {"REC", [](fMain& w) { return State(w.RecordSelect()); },
         {"D2", "E0", "D0", "D1", "D1"}},
        {"PLAY", [](fMain& w) { return State(w.Play()); }, {"D2", "E0", "D1", "D1", "D1"}},
        {"STOP", [](fMain& w) { return State(w.Stopp()); }, {"D2", "D2", "E0", "E0", "E0"}},
        {"positioning switch", [](fMain& w) { return State(w.PositioningSwitch()); },
         {"D2", "E0", "E0", "D2", "D2"}},
        {"positions",
         [](fMain& w) {
             return State(w.Position()) + State(w.PositionStop()) + State(w.lTimeStart()) +
                    State(w.lTimeEndCap());
         },
         {"DhDDD", "DDDD", "DDDD", "DDDD", "DDDD"}},
        {"picture in front", Picture,
         {"logo", "cassette and logo", "cassette", "cassette", "cassette"}},
        {"help line", [](fMain& w) { return State(w.lHelp()); }, {"E", "E", "Eh", "Eh", "Eh"}},
        {"progress", [](fMain& w) { return State(w.Progress()); }, {"Eh", "Eh", "E", "E", "Eh"}},
    };
    return rows;
}

class fMainStatesTest : public MainWindowTest {
protected:
    std::map<std::string, std::string> Snapshot() {
        // Holds plain strings rather than references to controls, so it still shows the window as
        // it was after a pass has moved on.
        std::map<std::string, std::string> s;
        for (const Row& r : Rows()) s[r.what] = r.state(*window);
        return s;
    }
    void Expect(Column c, const std::map<std::string, std::string>& seen) {
        // Every row must be in the snapshot, since at() throws for a missing one. For that reason
        // the callers first check that a snapshot taken during a pass is not empty.
        for (const Row& r : Rows())
            EXPECT_EQ(seen.at(r.what), r.expected[c]) << r.what << ", " << kColumnNames[c];
    }
    // Runs a pass of the kind REC and the recording choose, and looks at the window during it.
    std::map<std::string, std::string> DuringPass(bool rec) {
        if (rec) Click(window->RecordSelect());
        // Stays empty if the callback never ran, which tells a pass that gave no chance to look
        // from one that showed wrong states.
        std::map<std::string, std::string> seen;
        PlayAndStop([&] {
            seen = Snapshot();
            return true;
        });
        return seen;
    }
};

TEST_F(fMainStatesTest, EveryColumnOfTheStateTableOnTheLiveWindow) {
    // A pass lasts until it is looked at: in real time with short buffers.
    setenv("TAVELOLITE_VIRTUAL_PACE", "realtime", 1);
    SaveSetting("Performance", "TimeSlice", "0.1");
    SaveSetting("Performance", "NoOfBuffers", "4");

    Open();
    Expect(NoRecording, Snapshot());

    window.reset();
    // Two tracks with 64000 frames last two seconds at this rate, which leaves time to look at the
    // window before the pass ends by itself.
    RecordingRecipe recipe;
    recipe.tracks = 2;
    recipe.rate = 32000;
    recipe.frames = 64000;
    const std::string path = Recording("states.zvw", recipe);
    {
        // Track 1 records and plays, track 2 plays.
        ZvNullHost host;
        ZvWaveMultitrack e(&host);
        e.setRecordingFileName(path);
        e.LoadWaveFileHeader();
        // These settings are what the strip rows assume: track 1 reads "E1 E1" when idle and track
        // 2 "E0 E1".
        e.setTrackRecordSetting(1, true);
        e.setTrackRecordSetting(2, false);
        e.setTrackPlaybackSetting(1, true);
        e.setTrackPlaybackSetting(2, true);
        e.Update();
        ASSERT_TRUE(e.UpdateWaveFileHeader());
    }
    Open();
    Expect(Idle, Snapshot());

    const auto playing = DuringPass(false);
    ASSERT_FALSE(playing.empty()) << "the playback did not let the window's events run";
    Expect(Playback, playing);
    // Checked again after the playback: the idle column must come back in full, with no control
    // left locked by the pass.
    Expect(Idle, Snapshot());

    // The recording holds sound, so arming REC makes this an overdub and not a recording pass.
    const auto editing = DuringPass(true);
    ASSERT_FALSE(editing.empty());
    Expect(Edit, editing);

    // A recording pass: the recording holds no sound again.
    window.reset();
    // With no frames, the same REC and PLAY clicks now choose a recording pass.
    recipe.frames = 0;
    Recording("states.zvw", recipe);
    {
        ZvNullHost host;
        // The file has just been made anew under the same name, so the track settings must be
        // stored a second time.
        ZvWaveMultitrack e(&host);
        e.setRecordingFileName(path);
        e.LoadWaveFileHeader();
        e.setTrackRecordSetting(1, true);
        e.setTrackRecordSetting(2, false);
        e.setTrackPlaybackSetting(1, true);
        e.setTrackPlaybackSetting(2, true);
        e.Update();
        ASSERT_TRUE(e.UpdateWaveFileHeader());
    }
    Open();
    const auto recording = DuringPass(true);
    ASSERT_FALSE(recording.empty());
    Expect(Record, recording);
}

// The transport's four states, with recording allowed and not.
TEST_F(fMainStatesTest, TransportStatesFollowWhetherRecordingIsAllowed) {
    RecordingRecipe recipe;
    recipe.tracks = 2;
    Recording("transport.zvw", recipe);
    Open();
    fMain& w = *window;
    struct Case {
        const char* what;
        // A pointer to the window method under test, so one loop can run all the cases.
        void (fMain::*apply)();
        bool allowed;
        const char* rec;
        const char* play;
        const char* stop;
    };
    // In the order given, each case expects STOP to change from the state the case before left, E0
    // and D2 in turn, so a method that ignored STOP would be noticed.
    const Case cases[] = {
        {"for playback", &fMain::TransportForPlayback, true, "D0", "D0", "E0"},
        {"after playback", &fMain::TransportAfterPlayback, true, "E0", "E0", "D2"},
        {"for recording", &fMain::TransportForRecording, true, "D0", "D0", "E0"},
        {"after recording", &fMain::TransportAfterRecording, true, "E0", "E0", "D2"},
        // REC stays grayed when recording is not allowed.
        {"for playback, not allowed", &fMain::TransportForPlayback, false, "D2", "D0", "E0"},
        {"after playback, not allowed", &fMain::TransportAfterPlayback, false, "D2", "E0", "D2"},
    };
    for (const Case& c : cases) {
        // REC and PLAY are put back to a known state before each case, so the result comes from
        // the one method called and not from the case before.
        w.RecordAllowed = c.allowed;
        w.RecordSelect()->setSwitchEnabled(c.allowed);
        // The value 2 goes with a grayed REC. A method that enabled REC regardless of
        // RecordAllowed would turn the expected "D2" into something else.
        w.RecordSelect()->setValue(c.allowed ? 0 : 2);
        w.Play()->setSwitchEnabled(true);
        // PLAY starts popped out, so "for playback" gives "D0" here while the state table has
        // "D1", where a real click pressed it in. The methods lock the switch but leave its value
        // alone.
        w.Play()->setValue(0);
        (w.*c.apply)();
        EXPECT_EQ(State(w.RecordSelect()), c.rec) << c.what;
        EXPECT_EQ(State(w.Play()), c.play) << c.what;
        EXPECT_EQ(State(w.Stopp()), c.stop) << c.what;
    }
}

} // namespace
} // namespace maintest
