// The tool bar's file commands driven as a user drives them, with real files: the chooser
// answered through its own boxes and button, the passes on the virtual devices, and what they
// leave on disk and send to the output compared with what the test works out itself.

#include "MainWindowTestSupport.h"

#include "engine/PassTestSupport.h"
#include "startup/ZvSettings.h"
#include "storage/WaveFileHeader.h"
#include "ui/controls/ZDeckSlider.h"
#include "ui/controls/ZTwoWaySwitch.h"
#include "ui/dialogs/fNewFile.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <sndfile.h>

namespace maintest {
namespace {

using passtest::Left;
using passtest::Right;
using passtest::SampleAt;
using testsupport::ReadBytes;
using testsupport::ReadSamples;

const char* const kCommands[] = {"New",      "Open",    "Close", "Erase", "Mixdown",
                                 "Waveform", "Options", "Sound", "Help"};

class fMainCommandsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The chooser opens in the test's folder.
        SaveSetting("Current", "Directory", dir.path().string());
        // Short blocks, so a take stopped early stays short.
        SaveSetting("Performance", "TimeSlice", "0.2");
        SaveSetting("Performance", "NoOfBuffers", "4");
        SaveSetting("Performance", "BlockSize", "2");
    }

    // Runs a tool bar command whose chooser the user answers: fill() sets its boxes, then its
    // create button is pressed. False when no chooser came up or it would not take the answer
    // (it is then cancelled, so the test goes on).
    bool Choose(const char* command, const std::function<void(fNewFile&)>& fill) {
        bool shown = false, refused = false;
        QPointer<fNewFile> answered;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = qobject_cast<fNewFile*>(QApplication::activeModalWidget());
            if (!d) return;
            if (d == answered) {
                refused = true;
                d->cCancel()->click();
                return;
            }
            shown = true;
            answered = d;
            fill(*d);
            d->cCreate()->click();
        });
        poll.start(0);
        Trigger(command);
        return shown && !refused;
    }
    void Trigger(const char* command) {
        QAction* a = window->ToolbarButton(QString::fromLatin1(command));
        ASSERT_TRUE(a->isEnabled()) << command;
        a->trigger();
    }
    // Presses PLAY; with stopAtBytes, presses STOP once the pass has written that much (or
    // after 20 s, so a pass that never gets there cannot hang the test).
    void PlayUntil(std::int64_t stopAtBytes = 0) {
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (window->CurrentActivity() == fMain::Activity::Idle) return;
            if ((stopAtBytes > 0 && window->Engine()->TotalBytesWritten >= stopAtBytes) ||
                clock.elapsed() > 20000)
                window->StopPass();
        });
        poll.start(0);
        Click(window->Play());
    }
    // Clicks a strip's selector when it is not already as wanted.
    static void Set(ZTwoWaySwitch* selector, bool on) {
        if ((selector->Value() == ZTwoWaySwitch::On) != on) Click(selector);
    }
    // What the user sees of the window's controls, one word a control.
    std::string Face() const {
        std::string s;
        for (const char* c : kCommands)
            s += std::string(c) + (window->ToolbarButton(c)->isEnabled() ? "+ " : "- ");
        for (QWidget* w :
             {static_cast<QWidget*>(window->Play()), static_cast<QWidget*>(window->Stopp()),
              static_cast<QWidget*>(window->RecordSelect()),
              static_cast<QWidget*>(window->ProtectTab())})
            s += State(w) + " ";
        for (int t = 1; t <= fMain::kStrips; ++t)
            s += State(window->chRecord(t)) + State(window->chPlayback(t)) +
                 State(window->ChannelVolume(t)) + " ";
        return s + window->lTitle()->text().toStdString();
    }
    // The recording's header as another program reads it.
    static std::unique_ptr<ZvWaveMultitrack> Stored(const std::string& path) {
        static ZvNullHost host;
        auto e = std::make_unique<ZvWaveMultitrack>(&host);
        e->setRecordingFileName(path);
        EXPECT_TRUE(e->LoadWaveFileHeader()) << path;
        return e;
    }
    // The frames of a recording, interleaved.
    static std::vector<std::int16_t> Frames(const std::string& path) {
        auto samples = ReadSamples(path);
        return {samples.begin() + std::min<std::ptrdiff_t>(1500, std::ssize(samples)),
                samples.end()};
    }
    std::vector<mixref::TrackMix> StripMix() const {
        std::vector<mixref::TrackMix> mix;
        for (int t = 1; t <= window->Engine()->NoOfTracks(); ++t)
            mix.push_back({window->ChannelPan(t)->value(), window->ChannelVolume(t)->value(),
                           window->chPlayback(t)->Value() == ZTwoWaySwitch::On});
        return mix;
    }
};

std::vector<std::int16_t> ReadWav(const std::string& path, SF_INFO& info) {
    info = {};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
    samples.resize(static_cast<std::size_t>(
        sf_read_short(f, samples.data(), static_cast<sf_count_t>(samples.size()))));
    sf_close(f);
    return samples;
}

// Expects `got` to be `want` followed by nothing but silence (a pass plays out its last buffer).
void ExpectMixThenSilence(const std::vector<std::int16_t>& got,
                          const std::vector<std::int16_t>& want, const char* what) {
    ASSERT_GE(got.size(), want.size()) << what;
    EXPECT_EQ(passtest::FirstDifference(
                  {got.begin(), got.begin() + static_cast<std::ptrdiff_t>(want.size())}, want),
              -1)
        << what;
    EXPECT_TRUE(std::all_of(got.begin() + static_cast<std::ptrdiff_t>(want.size()), got.end(),
                            [](std::int16_t s) { return s == 0; }))
        << what;
}

TEST_F(fMainCommandsTest, ARecordingFromNewToMixdownAndBackAfterARestart) {
    Open();
    ASSERT_EQ(window->Engine(), nullptr);

    // New: a 3-track recording at 22050 Hz named and titled in the chooser.
    ASSERT_TRUE(Choose("New", [](fNewFile& d) {
        d.tFilename()->setText(QStringLiteral("song"));
        d.tTitle()->setText(QStringLiteral("First Song"));
        d.cNoOfTracks()->setCurrentText(QStringLiteral("3"));
        d.cSampleRate()->setCurrentText(QStringLiteral("22050"));
    }));
    const std::string path = dir.file("song.zvw");
    ASSERT_NE(window->Engine(), nullptr);
    EXPECT_EQ(window->Engine()->RecordingFileName(), path);
    EXPECT_EQ(GetSetting("Wavefile", "Current", ""), path);
    EXPECT_EQ(Stored(path)->Title(), "First Song");
    EXPECT_EQ(Stored(path)->NoOfTracks(), 3);
    EXPECT_EQ(Stored(path)->SampleRate(), 22050);
    EXPECT_EQ(State(window->chRecord(3)), "E0");
    EXPECT_EQ(State(window->chRecord(4)), "D2") << "strips past the recording's tracks";

    // Record the stereo input into tracks 1 and 2, stopped once 12000 frames are on disk.
    constexpr std::int64_t kInput = 12000;
    setenv("TAVELOLITE_VIRTUAL_INPUT", passtest::WriteInput(dir, 2, kInput).c_str(), 1);
    for (int t = 1; t <= 3; ++t) Set(window->chRecord(t), t <= 2);
    Click(window->RecordSelect());
    PlayUntil(kInput * 3 * 2);
    EXPECT_EQ(Message(), "Recording Stopped");
    auto frames = Frames(path);
    const auto recorded = static_cast<std::int64_t>(frames.size() / 3);
    ASSERT_GE(recorded, kInput);
    {
        const auto file = ReadBytes(path);
        for (std::int64_t f = 1; f <= recorded; ++f) {
            ASSERT_EQ(SampleAt(file, 3, f, 1), f <= kInput ? Left(f - 1) : 0) << f;
            ASSERT_EQ(SampleAt(file, 3, f, 2), f <= kInput ? Right(f - 1) : 0) << f;
            ASSERT_EQ(SampleAt(file, 3, f, 3), 0) << f;
        }
    }

    // Play tracks 1 and 2 with their own pans and faders: every sample the mix.
    const std::string heard = dir.file("heard.raw");
    setenv("TAVELOLITE_VIRTUAL_OUTPUT", heard.c_str(), 1);
    for (int t = 1; t <= 3; ++t) Set(window->chPlayback(t), t <= 2);
    window->ChannelPan(1)->setValue(-20);
    window->ChannelVolume(1)->setValue(30);
    window->ChannelPan(2)->setValue(12);
    window->ChannelVolume(2)->setValue(90);
    PlayUntil();
    EXPECT_EQ(Message(), "Playback Completed");
    ExpectMixThenSilence(ReadSamples(heard), mixref::Mix(frames, StripMix(), 2, 0, recorded),
                         "played");

    // Overdub track 3 from the input while 1 and 2 play: the recording keeps its length.
    EXPECT_EQ(State(window->chRecord(1)), "E0") << "SAFE RECORD popped the selectors out";
    Click(window->chRecord(3));
    Click(window->RecordSelect());
    PlayUntil();
    EXPECT_EQ(Message(), "Editing Completed");
    ExpectMixThenSilence(ReadSamples(heard), mixref::Mix(frames, StripMix(), 2, 0, recorded),
                         "heard during the overdub");
    const int trip = window->Engine()->RoundTripFrames();
    frames = Frames(path);
    ASSERT_EQ(static_cast<std::int64_t>(frames.size() / 3), recorded);
    for (std::int64_t i = 0; i < recorded; ++i) {
        const std::int64_t in = i + trip;
        ASSERT_EQ(frames[static_cast<std::size_t>(i * 3 + 2)], in < kInput ? Left(in) : 0) << i;
        ASSERT_EQ(frames[static_cast<std::size_t>(i * 3)], i < kInput ? Left(i) : 0) << i;
    }

    // Mix all three, to headerless samples and to a WAV file.
    Set(window->chPlayback(3), true);
    window->ChannelPan(3)->setValue(32);
    const auto want = mixref::Mix(frames, StripMix(), 2, 0, recorded);
    struct Out {
        const char* name;
        bool wav;
    };
    for (const Out& out : {Out{"mix.raw", false}, Out{"mix.wav", true}}) {
        prompter.messages.clear();
        ASSERT_TRUE(Choose("Mixdown", [&](fNewFile& d) {
            d.tFilename()->setText(QString::fromLatin1(out.name));
        })) << out.name;
        EXPECT_EQ(Message(), "Mixing Completed") << out.name;
        ASSERT_EQ(prompter.messages.size(), 1u) << out.name;
        EXPECT_TRUE(prompter.messages[0].startsWith("Mixing Completed: " + QString(out.name)));
        EXPECT_TRUE(prompter.messages[0].contains(" LUFS integrated, "))
            << prompter.messages[0].toStdString();
        if (out.wav) {
            SF_INFO info;
            const auto got = ReadWav(dir.file(out.name), info);
            EXPECT_EQ(info.channels, 2);
            EXPECT_EQ(info.samplerate, 22050);
            EXPECT_EQ(got, want) << "the WAV holds the mix, frame for frame";
        } else {
            EXPECT_EQ(ReadSamples(dir.file(out.name)), want);
        }
    }

    // A new start reopens the recording with its strips as they were left.
    const auto mix = StripMix();
    window.reset();
    Open();
    ASSERT_NE(window->Engine(), nullptr);
    EXPECT_EQ(window->Engine()->RecordingFileName(), path);
    const auto reopened = StripMix();
    ASSERT_EQ(reopened.size(), mix.size());
    for (std::size_t t = 0; t < mix.size(); ++t) {
        EXPECT_EQ(reopened[t].pan, mix[t].pan) << t + 1;
        EXPECT_EQ(reopened[t].volume, mix[t].volume) << t + 1;
        EXPECT_EQ(reopened[t].played, mix[t].played) << t + 1;
    }
    EXPECT_EQ(State(window->chRecord(3)), "E0");
    EXPECT_TRUE(window->lTitle()->text().contains("First Song"));

    // Erase: the same recording, empty, its settings kept.
    prompter.answers.push_back(true);
    Trigger("Erase");
    EXPECT_EQ(Message(), "Current file erased");
    EXPECT_EQ(ReadBytes(path).size(), kWaveFileHeaderSize) << "its header alone";
    EXPECT_EQ(Stored(path)->TrackPlaybackPan(1), -20);
    EXPECT_EQ(Stored(path)->Title(), "First Song");

    // Close: nothing open, and nothing reopened at the next start.
    Trigger("Close");
    EXPECT_EQ(window->Engine(), nullptr);
    EXPECT_EQ(GetSetting("Wavefile", "Current", "x"), "");
    window.reset();
    Open();
    EXPECT_EQ(window->Engine(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(path)) << "Close keeps the file";
}

TEST_F(fMainCommandsTest, TheProtectTabBothWaysAndAcrossRestarts) {
    const std::string path = Recording("kept.zvw", {.tracks = 2, .rate = 22050, .frames = 500});
    Open();
    Set(window->chRecord(1), true);

    // Protect: REC grays and Erase goes at once; the file says so.
    Click(window->ProtectTab());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0], QString::fromStdString(path) + " is now write protected.");
    EXPECT_EQ(State(window->RecordSelect()), "D2");
    EXPECT_EQ(window->chRecord(1)->Value(), 0);
    EXPECT_FALSE(window->ToolbarButton("Erase")->isEnabled());
    EXPECT_TRUE(Stored(path)->ProtectTab());

    // No to the removal: still protected, file untouched, and so after a restart.
    const auto before = ReadBytes(path);
    Click(window->ProtectTab());
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_TRUE(prompter.questions[0].startsWith("You have requested the protection"));
    EXPECT_EQ(window->ProtectTab()->Value(), 0);
    EXPECT_TRUE(window->Engine()->ProtectTab());
    EXPECT_EQ(ReadBytes(path), before);
    window.reset();
    Open();
    ASSERT_NE(window->Engine(), nullptr);
    EXPECT_TRUE(window->Engine()->ProtectTab());
    EXPECT_EQ(window->ProtectTab()->Value(), 0);
    EXPECT_EQ(State(window->RecordSelect()), "D2");
    EXPECT_FALSE(window->ToolbarButton("Erase")->isEnabled());

    // Yes: unprotected on disk and closed; the next start reopens it, recordable.
    prompter.answers.push_back(true);
    Click(window->ProtectTab());
    EXPECT_EQ(window->Engine(), nullptr);
    EXPECT_FALSE(Stored(path)->ProtectTab());
    EXPECT_EQ(GetSetting("Wavefile", "Current", ""), path);
    window.reset();
    Open();
    ASSERT_NE(window->Engine(), nullptr);
    EXPECT_FALSE(window->Engine()->ProtectTab());
    EXPECT_EQ(window->ProtectTab()->Value(), 1);
    EXPECT_EQ(State(window->RecordSelect()), "E0");
    EXPECT_TRUE(window->ToolbarButton("Erase")->isEnabled());
}

TEST_F(fMainCommandsTest, AProtectTabTheFileCannotTakeGoesBackAndSaysWhy) {
    const std::string path = Recording("kept.zvw", {.tracks = 2, .rate = 22050, .frames = 500});
    Open();
    // The recording's name now names a folder: no one, root included, writes a header there.
    const std::string aside = path + ".aside";
    const auto block = [&] {
        std::filesystem::rename(path, aside);
        std::filesystem::create_directory(path);
    };
    const auto unblock = [&] {
        std::filesystem::remove(path);
        std::filesystem::rename(aside, path);
    };
    block();
    // A fader moved meanwhile was told already; the protection must be told all the same.
    window->ChannelVolume(1)->setValue(80);
    prompter.messages.clear();
    Click(window->ProtectTab());
    EXPECT_EQ(window->ProtectTab()->Value(), 1);
    EXPECT_FALSE(window->Engine()->ProtectTab());
    ASSERT_EQ(prompter.messages.size(), 1u) << "the reason, and nothing claimed";
    EXPECT_FALSE(prompter.messages[0].contains("is now write protected"));
    EXPECT_TRUE(prompter.messages[0].contains(QString::fromStdString(path)))
        << prompter.messages[0].toStdString();
    EXPECT_EQ(State(window->RecordSelect()), "E0");
    EXPECT_TRUE(window->ToolbarButton("Erase")->isEnabled());

    unblock();
    Click(window->ProtectTab());
    EXPECT_EQ(prompter.messages.back(), QString::fromStdString(path) + " is now write protected.");
    ASSERT_TRUE(Stored(path)->ProtectTab());

    // A removal the file cannot take: still protected and open, and told.
    block();
    prompter.messages.clear();
    prompter.answers.push_back(true);
    Click(window->ProtectTab());
    ASSERT_NE(window->Engine(), nullptr);
    EXPECT_TRUE(window->Engine()->ProtectTab());
    EXPECT_EQ(window->ProtectTab()->Value(), 0);
    EXPECT_EQ(State(window->RecordSelect()), "D2");
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].contains(QString::fromStdString(path)));
    unblock();
    EXPECT_TRUE(Stored(path)->ProtectTab());
}

TEST_F(fMainCommandsTest, AMixdownNeedsAPlaybackTrackAndLeavesTheRecordingIdle) {
    Recording("take.zvw", {.tracks = 4, .rate = 22050, .frames = 3000});
    Open();
    for (int t = 1; t <= 4; ++t) Set(window->chPlayback(t), false);
    Set(window->chRecord(2), true);
    Click(window->RecordSelect());
    ASSERT_EQ(State(window->RecordSelect()), "E1");

    // Nothing to mix: refused as PLAY refuses it, before a name is asked for.
    EXPECT_FALSE(Choose("Mixdown", [](fNewFile& d) { d.tFilename()->setText("none.raw"); }));
    EXPECT_EQ(Message(), "No tracks have been selected for playback!");
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.raw")));
    EXPECT_EQ(window->CurrentActivity(), fMain::Activity::Idle);

    Set(window->chPlayback(1), true);
    Set(window->chPlayback(3), true);
    Click(window->RecordSelect());
    const std::string selected = Face();
    Click(window->RecordSelect());
    ASSERT_TRUE(Choose("Mixdown", [](fNewFile& d) { d.tFilename()->setText("two.raw"); }));
    EXPECT_EQ(Message(), "Mixing Completed");
    EXPECT_EQ(ReadSamples(dir.file("two.raw")).size(), 3000u * 2);
    EXPECT_EQ(window->CurrentActivity(), fMain::Activity::Idle);
    EXPECT_EQ(State(window->RecordSelect()), "E0") << "REC is off after a mixdown";
    EXPECT_EQ(Face(), selected) << "every strip and command as before the mixdown";
    EXPECT_FALSE(window->Progress()->isVisible());

    // With positioning on: a stop at or before the start is refused before any file is made;
    // else only the frames from the start to just before the stop.
    Click(window->PositioningSwitch());
    window->Position()->setValue(400);
    window->PositionStop()->setValue(300);
    ASSERT_TRUE(Choose("Mixdown", [](fNewFile& d) { d.tFilename()->setText("back.raw"); }));
    EXPECT_EQ(Message(), "Stop must lie after Start");
    EXPECT_FALSE(std::filesystem::exists(dir.file("back.raw")));
    window->PositionStop()->setValue(700);
    ASSERT_TRUE(Choose("Mixdown", [](fNewFile& d) { d.tFilename()->setText("part.raw"); }));
    EXPECT_EQ(Message(), "Mixing Completed");
    const std::int64_t start = window->Engine()->PositionStartFrame();
    const std::int64_t stop = window->Engine()->PositionStopFrame();
    ASSERT_GT(start, 1);
    ASSERT_LT(stop, 3000);
    EXPECT_EQ(ReadSamples(dir.file("part.raw")),
              mixref::Mix(Frames(window->Engine()->RecordingFileName()), StripMix(), 2, start - 1,
                          stop - start));
    EXPECT_EQ(State(window->PositioningSwitch()), "E1") << "positioning stays as it was";
}

TEST_F(fMainCommandsTest, OpeningAFileThatIsNoRecordingShowsTheHeaderErrorAndChangesNothing) {
    const std::string letter = "Dear band,\nthe rehearsal moves to Thursday.\n";
    struct Case {
        const char* name;
        int letters;
    };
    // Shorter than a header, and longer than one.
    for (const Case& c : {Case{"notes.zvw", 1}, Case{"long.zvw", 60}}) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (int i = 0; i < c.letters; ++i) text += letter;
        testsupport::WriteBytes(dir.file(c.name), {text.begin(), text.end()});
        SaveSetting("Wavefile", "Current", "");
        Open();
        prompter.messages.clear();
        const std::string before = Face();
        ASSERT_TRUE(Choose("Open", [&](fNewFile& d) { d.tFilename()->setText(c.name); }));
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0],
                  "Error reading zvwavefile (" + QString::fromStdString(dir.file(c.name)) +
                      ") for one of the following reasons :-\n\n"
                      "1/. This file is not a zvwavefile (.zvw).\n"
                      "2/. The file has somehow been corrupted.\n"
                      "3/. The file was produced by a more powerful version of Tavelo (e.g. Tavelo "
                      "PRO) which supports more tracks and higher sampling rates.");
        EXPECT_EQ(window->Engine(), nullptr);
        EXPECT_EQ(Face(), before);
        EXPECT_EQ(GetSetting("Wavefile", "Current", "x"), "");
        EXPECT_EQ(ReadBytes(dir.file(c.name)), std::vector<std::uint8_t>(text.begin(), text.end()))
            << "the file is left as it was";
    }
}

TEST_F(fMainCommandsTest, NewAndEraseThatCannotWriteTheFileSayWhyAndLoseNothing) {
    // New on a full disk: told, nothing open, nothing left, nothing remembered.
    Open();
    const std::string remembered = GetSetting("Wavefile", "Current", "none");
    {
        const testsupport::FileSizeLimit full(1000);
        ASSERT_TRUE(Choose("New", [](fNewFile& d) { d.tFilename()->setText("full"); }));
    }
    const std::string fresh = dir.file("full.zvw");
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].startsWith("Cannot create the recording file " +
                                                QString::fromStdString(fresh) + ": "))
        << prompter.messages[0].toStdString();
    EXPECT_EQ(window->Engine(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(GetSetting("Wavefile", "Current", "none"), remembered);

    // Erase on a full disk: told, and the recording stays open and whole.
    window.reset();
    const std::string path = Recording("take.zvw", {.tracks = 2, .rate = 22050, .frames = 500});
    Open();
    const auto before = ReadBytes(path);
    prompter.messages.clear();
    prompter.answers.push_back(true);
    {
        const testsupport::FileSizeLimit full(1000);
        Trigger("Erase");
    }
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].startsWith("Cannot erase the recording file " +
                                                QString::fromStdString(path) + ": "))
        << prompter.messages[0].toStdString();
    EXPECT_NE(Message(), "Current file erased");
    EXPECT_EQ(ReadBytes(path), before);
    ASSERT_NE(window->Engine(), nullptr);
    EXPECT_EQ(window->Engine()->RecordingFileName(), path);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1) << "the recording alone: no half-made file beside it";
}

} // namespace
} // namespace maintest
