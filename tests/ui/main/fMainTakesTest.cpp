// Takes as a whole from the window: an audio file dropped on a strip goes into that track (and
// the next, for a stereo file) after a question; Ctrl+Z and Ctrl+Shift+Z undo and redo the last
// take byte for byte after a question that names it, and a No changes nothing.

#include "MainWindowTestSupport.h"

#include "ui/controls/ZTwoWaySwitch.h"

#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QtTest/QTest>
#include <cstring>
#include <fstream>

namespace maintest {
namespace {

using dialogtest::TestSample;
using testsupport::ReadBytes;

// A 16-bit PCM WAV file of `frames` frames; sample of channel c in frame f is value(f, c).
void WriteWav(const std::string& path, int channels, int rate, int frames,
              std::int16_t (*value)(int, int)) {
    std::vector<std::int16_t> samples;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) samples.push_back(value(f, c));
    const std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 2);
    auto u32 = [](std::ofstream& o, std::uint32_t v) { o.write(reinterpret_cast<char*>(&v), 4); };
    auto u16 = [](std::ofstream& o, std::uint16_t v) { o.write(reinterpret_cast<char*>(&v), 2); };
    std::ofstream o(path, std::ios::binary);
    o.write("RIFF", 4);
    u32(o, 36 + data);
    o.write("WAVEfmt ", 8);
    u32(o, 16);
    u16(o, 1);
    u16(o, static_cast<std::uint16_t>(channels));
    u32(o, static_cast<std::uint32_t>(rate));
    u32(o, static_cast<std::uint32_t>(rate * channels * 2));
    u16(o, static_cast<std::uint16_t>(channels * 2));
    u16(o, 16);
    o.write("data", 4);
    u32(o, data);
    o.write(reinterpret_cast<const char*>(samples.data()), data);
}

std::int16_t Left(int f, int c) {
    return static_cast<std::int16_t>(c == 0 ? 1000 + f % 3000 : -2000 - f % 5000);
}

// Sample of track t in frame f of a recording file (1-based), read straight from its bytes.
std::int16_t SampleIn(const std::vector<std::uint8_t>& file, int tracks, int f, int t) {
    std::int16_t s;
    std::memcpy(&s, file.data() + kFirstFrameOffset + ((f - 1) * tracks + (t - 1)) * 2, 2);
    return s;
}

class fMainTakesTest : public MainWindowTest {
protected:
    // Drops the file on the middle of the strip of `track`, as a file manager does.
    void Drop(const std::string& file, int track) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
        const QRect strip = window->chPlayback(track)->geometry();
        const QPointF at(strip.center());
        // A drop reaches the widget that accepted the drag's entry.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
    }
    void Key(Qt::KeyboardModifiers mods) { QTest::keyClick(window.get(), Qt::Key_Z, mods); }
};

TEST_F(fMainTakesTest, ADroppedFileIsImportedAndTheTakeUndoneAndRedone) {
    RecordingRecipe recipe;
    recipe.tracks = 4;
    recipe.rate = 22050;
    recipe.frames = 3000;
    const std::string song = Recording("song.zvw", recipe);
    Open();
    const auto before = ReadBytes(song);
    const std::string wav = dir.file("click.wav");
    WriteWav(wav, 2, 22050, 5000, Left);

    // Answered No: nothing is written, and there is still nothing to undo.
    Drop(wav, 2);
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_TRUE(prompter.questions[0].startsWith("Import click.wav into tracks 2 and 3 from the start"))
        << prompter.questions[0].toStdString();
    EXPECT_EQ(ReadBytes(song), before);
    Key(Qt::ControlModifier);
    EXPECT_EQ(window->lMessage()->text(), "Nothing to undo");
    EXPECT_EQ(prompter.questions.size(), 1u);

    // Yes: the stereo file's channels go into tracks 2 and 3, which grow with it; 1 and 4 keep
    // theirs and are silent past the old end.
    prompter.answers = {true};
    Drop(wav, 2);
    EXPECT_EQ(window->lMessage()->text(), "Import Completed")
        << window->lMessage()->toolTip().toStdString();
    EXPECT_EQ(window->CurrentActivity(), fMain::Activity::Idle);
    const auto imported = ReadBytes(song);
    ASSERT_EQ(imported.size(), kFirstFrameOffset + 5000u * 4 * 2) << window->lMessage()->toolTip().toStdString();
    for (int f : {1, 2999, 3000, 3001, 5000}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(SampleIn(imported, 4, f, 2), Left(f - 1, 0));
        EXPECT_EQ(SampleIn(imported, 4, f, 3), Left(f - 1, 1));
        EXPECT_EQ(SampleIn(imported, 4, f, 1), f <= 3000 ? TestSample(f, 1) : 0);
        EXPECT_EQ(SampleIn(imported, 4, f, 4), f <= 3000 ? TestSample(f, 4) : 0);
    }
    EXPECT_EQ(window->Engine()->FileSizeInSamples(), 5000.0);

    // Undo, after a No and then a Yes to the question that names the take.
    Key(Qt::ControlModifier);
    ASSERT_EQ(prompter.questions.size(), 3u);
    EXPECT_TRUE(prompter.questions[2].startsWith("Undo the take of ")) << prompter.questions[2].toStdString();
    EXPECT_TRUE(prompter.questions[2].contains("tracks 2,3")) << prompter.questions[2].toStdString();
    EXPECT_EQ(ReadBytes(song), imported);
    prompter.answers = {true};
    Key(Qt::ControlModifier);
    EXPECT_EQ(window->lMessage()->text(), "Take undone")
        << window->lMessage()->toolTip().toStdString();
    EXPECT_EQ(ReadBytes(song), before);
    EXPECT_EQ(window->Engine()->FileSizeInSamples(), 3000.0);

    prompter.answers = {true};
    Key(Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->lMessage()->text(), "Take redone")
        << window->lMessage()->toolTip().toStdString();
    EXPECT_EQ(ReadBytes(song), imported);
}

TEST_F(fMainTakesTest, NothingIsImportedIntoAProtectedRecordingOrBesideTheStrips) {
    RecordingRecipe recipe;
    recipe.tracks = 2;
    recipe.frames = 1000;
    recipe.protect = true;
    const std::string song = Recording("song.zvw", recipe);
    Open();
    const auto before = ReadBytes(song);
    const std::string wav = dir.file("click.wav");
    WriteWav(wav, 1, 44100, 500, Left);
    prompter.answers = {true, true};
    Drop(wav, 1);
    EXPECT_EQ(window->StripAt(window->ProtectTab()->geometry().center()), 0);
    EXPECT_TRUE(prompter.questions.empty());
    EXPECT_EQ(ReadBytes(song), before);
}

} // namespace
} // namespace maintest
