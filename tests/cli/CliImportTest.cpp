// tavelolite import: audio files brought into tracks, converted to the recording's rate when
// theirs differs, bit for bit when it does not; refusals that write nothing; a recording that
// loads whenever the import is stopped or killed.

#include "CliRecordings.h"
#include "audio/AudioTestHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <numbers>
#include <thread>

using namespace clitest;
using testsupport::ReadBytes;
using testsupport::RunProgram;
using testsupport::TempDir;

namespace {

// Writes interleaved 16-bit frames as a sound file of the given major format.
void WriteSound(const std::string& path, int format, int channels, int rate,
                const std::vector<std::int16_t>& samples) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fatal assertion needs a void function and leaves only this helper. The calling test goes
    // on after a failure here.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // libsndfile counts frames here, not samples, so the sample count is divided by the channels:
    // 40000 stereo samples are 20000 frames. The vector must hold whole frames, or the remainder
    // is dropped.
    ASSERT_EQ(sf_writef_short(f, samples.data(), static_cast<sf_count_t>(samples.size()) / channels),
              static_cast<sf_count_t>(samples.size()) / channels);
    sf_close(f);
}

// Reads one sample from the bytes of a whole recording file: 3000 bytes of header, then
// interleaved 16-bit frames with the low byte first. Frame and track both count from 1. With 4
// tracks, frame 5001 of track 2 lies at 3000 + (5000 * 4 + 1) * 2 = 43002. Nothing checks the
// range, so the tests assert FramesOf before they loop.
std::int16_t At(const std::vector<std::uint8_t>& file, int tracks, std::int64_t frame, int track) {
    const std::size_t at = 3000 + static_cast<std::size_t>(((frame - 1) * tracks + track - 1) * 2);
    // Both bytes are widened to int before they are joined, and the cast brings back the sign: FF
    // FF gives 65535, then -1.
    return static_cast<std::int16_t>(file[at] | file[at + 1] << 8);
}

// Frames that follow the 3000-byte header, at 2 bytes per track: 243000 bytes with 4 tracks are
// 30000 frames. The division drops an incomplete last frame, so this alone would not reveal stray
// bytes at the end.
std::int64_t FramesOf(const std::vector<std::uint8_t>& file, int tracks) {
    return (static_cast<std::int64_t>(file.size()) - 3000) / (2 * tracks);
}

// Random samples with the extremes among them.
std::vector<std::int16_t> Noise16(std::size_t n, std::uint32_t seed) {
    // Two noise bytes are needed for each sample, so sample i is built from bytes 2i and 2i + 1.
    // The same seed is meant to be given again only where the same samples are wanted.
    const auto b = audiotest::Noise(2 * n, seed);
    std::vector<std::int16_t> s(n);
    // Indexes divisible by 97 get the lowest value and the remaining ones divisible by 89 the
    // highest. Index 0 fits both and takes the lowest, so the first sample is -32768.
    for (std::size_t i = 0; i < n; ++i)
        s[i] = i % 97 == 0 ? -32768 : i % 89 == 0 ? 32767 : static_cast<std::int16_t>(b[2 * i] | b[2 * i + 1] << 8);
    return s;
}

} // namespace

// Both imports go into the same recording one after the other, so the final check sees the sum of
// their effects: tracks 2 and 4 from the first, track 1 from the second, and track 3 as it was
// made.
TEST(CliImport, AFileAtTheRecordingsRateGoesInBitForBit) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    const auto frames = MakeRecording(song, 30000); // 4 tracks at 22050 Hz
    const auto stereo = Noise16(2 * 20000, 1);
    const std::string wav = dir.file("in.wav"), aiff = dir.file("in.aiff");
    WriteSound(wav, SF_FORMAT_WAV, 2, 22050, stereo);
    WriteSound(aiff, SF_FORMAT_AIFF, 2, 22050, stereo);

    // Left into track 4 and right into track 2 from frame 5001; then the same file averaged
    // into track 1 from frame 1, rounded half to even.
    auto r = RunProgram({"import", song, wav, "--track=4,2", "--start=5001"});
    // The printed length is the frame count over the rate: 20000 / 22050 is 0.907, shown as 0.91.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Imported 0.91 s (20000 frames) of " + wav +
                         " into tracks 4,2 from frame 5001.\n");
    r = RunProgram({"import", song, aiff, "--track=1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto file = ReadBytes(song);
    // The import ends at frame 25000, inside the 30000 there were, so the length must not change.
    ASSERT_EQ(FramesOf(file, 4), 30000);
    for (std::int64_t f = 1; f <= 30000; ++f) {
        const std::size_t i = static_cast<std::size_t>(f - 1);
        // The sample the recording held before any import; tracks count from 1 while the vector
        // counts from 0.
        auto want = [&](int t) { return frames[i * 4 + static_cast<std::size_t>(t - 1)]; };
        // Frames 5001 to 25000 are the 20000 imported ones; their neighbours on both sides must
        // keep the old samples.
        const bool in = f >= 5001 && f < 25001;
        // Before frame 5001 this wraps to a huge value, so it may index stereo only where in is
        // true.
        const std::size_t k = static_cast<std::size_t>(f - 5001);
        std::int16_t avg = want(1);
        // Dividing as double keeps the half for nearbyint, which in the default rounding mode goes
        // to the even neighbour: a sum of 5 gives 2, a sum of 7 gives 4. After frame 20000 the
        // file has ended and track 1 keeps its own samples.
        if (f <= 20000)
            avg = static_cast<std::int16_t>(
                std::nearbyint((stereo[2 * i] + static_cast<double>(stereo[2 * i + 1])) / 2));
        ASSERT_EQ(At(file, 4, f, 1), avg) << f;
        // The order of --track=4,2 decides the channels: the first track named gets the left
        // samples (2k), the second the right ones (2k + 1).
        ASSERT_EQ(At(file, 4, f, 2), in ? stereo[2 * k + 1] : want(2)) << f;
        ASSERT_EQ(At(file, 4, f, 3), want(3)) << f;
        ASSERT_EQ(At(file, 4, f, 4), in ? stereo[2 * k] : want(4)) << f;
    }
}

// The file starts inside the recording and runs beyond it: 50000 frames from frame 8001 end at
// 58000, where 10000 was the end before. Overwriting and lengthening are thus both checked in one
// import.
TEST(CliImport, AMonoFilePastTheEndLengthensTheRecordingWithTheOtherTracksSilent) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    const auto frames = MakeRecording(song, 10000);
    const auto mono = Noise16(50000, 2);
    const std::string flac = dir.file("click.flac");
    WriteSound(flac, SF_FORMAT_FLAC, 1, 22050, mono);
    // Into two tracks, a mono file goes into both.
    const auto r = RunProgram({"import", song, flac, "--track=1,3", "--start=8001"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Imported 2.27 s (50000 frames) of " + flac +
                         " into tracks 1,3 from frame 8001. The recording now holds 58000 "
                         "frames.\n");
    const auto file = ReadBytes(song);
    ASSERT_EQ(FramesOf(file, 4), 58000);
    for (std::int64_t f = 1; f <= 58000; ++f) {
        for (int t = 1; t <= 4; ++t) {
            // Start from what was there, or silence past the old end, then let the import override
            // tracks 1 and 3. At frame 9000 track 2 keeps its old sample and track 1 has
            // mono[999]; at frame 10001 track 2 is 0.
            std::int16_t want = f <= 10000 ? frames[static_cast<std::size_t>((f - 1) * 4 + t - 1)] : 0;
            if (f >= 8001 && (t == 1 || t == 3)) want = mono[static_cast<std::size_t>(f - 8001)];
            ASSERT_EQ(At(file, 4, f, t), want) << "frame " << f << " track " << t;
        }
    }
    // The byte checks above skip the header, so the program itself is asked to open the lengthened
    // recording.
    EXPECT_EQ(RunProgram({"info", song}).exitCode, 0);
}

TEST(CliImport, A48000HzStereoFileIsConvertedToTheRecordingsRate) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    ASSERT_EQ(RunProgram({"create", song, "--tracks=4", "--rate=44100"}).exitCode, 0);
    std::vector<std::int16_t> before;
    // A different ramp per track makes a swapped track show up. The largest value is 999 * 4 =
    // 3996, well within 16 bits.
    for (int f = 0; f < 1000; ++f)
        for (int t = 1; t <= 4; ++t) before.push_back(static_cast<std::int16_t>(f * t));
    testsupport::WriteFrames(song, before);
    // Two seconds of 1000 Hz left and 1500 Hz right at 48000 Hz.
    const double kLeft = 1000, kRight = 1500, kLevel = 12000;
    std::vector<std::int16_t> tone;
    for (int i = 0; i < 96000; ++i) {
        tone.push_back(static_cast<std::int16_t>(std::lround(kLevel * std::sin(2 * std::numbers::pi * kLeft * i / 48000))));
        tone.push_back(static_cast<std::int16_t>(std::lround(kLevel * std::sin(2 * std::numbers::pi * kRight * i / 48000))));
    }
    const std::string wav = dir.file("tone48.wav");
    WriteSound(wav, SF_FORMAT_WAV, 2, 48000, tone);
    const auto r = RunProgram({"import", song, wav, "--track=3,4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // 96000 frames at 48000 Hz are 96000 * 44100 / 48000 = 88200 frames at 44100 Hz, which still
    // last 2.00 s.
    EXPECT_EQ(r.out, "Imported 2.00 s (88200 frames) of " + wav +
                         " into tracks 3,4 from frame 1. The recording now holds 88200 frames.\n");
    const auto file = ReadBytes(song);
    ASSERT_EQ(FramesOf(file, 4), 88200);
    // The same tones at 44100 Hz, within a few steps (the converter's band limit and the two
    // roundings), away from the edges where its filter starts and stops.
    int worst = 0;
    for (std::int64_t f = 1; f <= 88200; ++f) {
        // Frame 1 is time 0, so the comparison also pins the timing: one frame of delay would move
        // the 1000 Hz tone by up to about 1710 steps, far over the limit of 3.
        const double t = static_cast<double>(f - 1) / 44100;
        // Tracks 1 and 2 are not imported into: they keep their 1000 frames and are silent in the
        // part the import added.
        if (f <= 1000) {
            ASSERT_EQ(At(file, 4, f, 1), before[static_cast<std::size_t>((f - 1) * 4)]);
            ASSERT_EQ(At(file, 4, f, 2), before[static_cast<std::size_t>((f - 1) * 4 + 1)]);
        } else {
            ASSERT_EQ(At(file, 4, f, 1), 0);
            ASSERT_EQ(At(file, 4, f, 2), 0);
        }
        // The tones are compared from frame 500 to frame 87700; the checks of tracks 1 and 2 above
        // still cover every frame.
        if (f < 500 || f > 88200 - 500) continue;
        worst = std::max<int>(worst, std::abs(At(file, 4, f, 3) - static_cast<int>(std::lround(kLevel * std::sin(2 * std::numbers::pi * kLeft * t)))));
        worst = std::max<int>(worst, std::abs(At(file, 4, f, 4) - static_cast<int>(std::lround(kLevel * std::sin(2 * std::numbers::pi * kRight * t)))));
    }
    EXPECT_LE(worst, 3);
}

TEST(CliImport, RefusalsSayWhyAndWriteNothing) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    ASSERT_EQ(RunProgram({"create", song, "--tracks=2", "--rate=22050"}).exitCode, 0);
    testsupport::WriteFrames(song, Noise16(2 * 3000, 3));
    const std::string wav = dir.file("in.wav"), text = dir.file("notes.txt"),
                      six = dir.file("six.wav");
    WriteSound(wav, SF_FORMAT_WAV, 1, 22050, Noise16(4000, 4));
    WriteSound(six, SF_FORMAT_WAV, 6, 22050, Noise16(6 * 100, 5));
    testsupport::WriteBytes(text, {'h', 'e', 'l', 'l', 'o', '\n'});
    std::filesystem::create_directory(dir.file("folder"));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Ends every expected refusal, so each case also requires the program to say that the
    // recording is untouched.
    const std::string n = " Nothing was written.\n";
    const std::vector<Case> cases = {
        {{wav, "--track=3"},
         "Cannot import " + wav + ": track 3 is not a track of the recording, which has 2." + n},
        {{wav, "--track=2,2"}, "Cannot import " + wav + ": track 2 is named twice." + n},
        {{text, "--track=1"},
         "Cannot import " + text + ": it cannot be read: Format not recognised." + n},
        {{dir.file("folder"), "--track=1"},
         "Cannot import " + dir.file("folder") + ": it cannot be read: not a regular file." + n},
        {{six, "--track=1"},
         "Cannot import " + six + ": it has 6 channels; only mono and stereo files can be imported." + n},
    };
    // Taken once before all cases and compared once after them, header included, so a write by any
    // of the refused imports shows.
    const auto before = ReadBytes(song);
    for (const Case& c : cases) {
        std::vector<std::string> args = {"import", song};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = RunProgram(args);
        EXPECT_EQ(r.exitCode, 1) << c.err;
        EXPECT_EQ(r.err, "tavelolite import: " + c.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(ReadBytes(song), before);
    // The snapshot that follows is read after this command, so whatever it changes in the file is
    // not blamed on the import.
    ASSERT_EQ(RunProgram({"set", song, "--protect=on"}).exitCode, 0);
    const auto protectedBytes = ReadBytes(song);
    // The same file would fit otherwise, being mono, at the recording's rate and for a track that
    // exists, which leaves the protection as the reason to refuse.
    const auto r = RunProgram({"import", song, wav, "--track=1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tavelolite import: Cannot import " + wav + ": the recording (" + song +
                         ") is write protected, so nothing can be recorded on it." + n);
    EXPECT_EQ(ReadBytes(song), protectedBytes);
}

TEST(CliImport, StoppedOrKilledALongImportLeavesARecordingThatLoads) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    ASSERT_EQ(RunProgram({"create", song, "--tracks=3", "--rate=44100"}).exitCode, 0);
    // Two minutes of stereo at 48000 Hz into two tracks: converted, it takes a while.
    const std::string wav = dir.file("long.wav");
    WriteSound(wav, SF_FORMAT_WAV, 2, 48000, Noise16(2 * 48000 * 120, 6));
    // Both rounds use the same recording. The second finds the frames that the stopped first one
    // kept, so progress is judged by growth and not by a fixed size.
    for (int signal : {SIGINT, SIGKILL}) {
        SCOPED_TRACE(signal == SIGINT ? "Ctrl-C" : "killed");
        const std::string log = dir.file("import.log");
        const int pid =
            testsupport::StartProgram({"import", song, wav, "--track=1,3"}, {}, log);
        const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto size = [&] { return std::filesystem::file_size(song); };
        const auto start = size();
        // Waits for three blocks of 32768 frames at 6 bytes (3 tracks of 2 bytes), 589824 bytes in
        // all, so that the signal arrives in the middle of the writing. The cap ends the wait if
        // the file stops growing.
        while (size() < start + 3 * 32768 * 6 && std::chrono::steady_clock::now() < cap)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_GT(size(), start) << "the import began";
        kill(pid, signal);
        // The program must have ended before the recording is opened or measured, or its size
        // could still change.
        const int status = testsupport::WaitProgram(pid);
        const auto info = RunProgram({"info", song});
        EXPECT_EQ(info.exitCode, 0) << info.err;
        if (signal == SIGINT) {
            EXPECT_EQ(status, 1);
            const auto text = testsupport::ReadBytes(log);
            const std::string said(text.begin(), text.end());
            EXPECT_NE(said.find("Import stopped before its end. Imported "), std::string::npos) << said;
            EXPECT_NE(said.find("; the rest was not."), std::string::npos) << said;
            // Whole blocks: the frames it says it kept are the frames in the file.
            EXPECT_EQ((std::filesystem::file_size(song) - 3000) % (32768 * 6), 0u);
        } else {
            // SIGKILL cannot be caught, so there is no message to check, only the status: 128 plus
            // the signal number, as shells report it.
            EXPECT_EQ(status, 128 + SIGKILL);
        }
    }
}
