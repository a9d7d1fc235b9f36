// Where the command line meets other programs and odd files: readers of a recording another
// program writes or changes, the format's 2 GB limit, exits and standard output that tell the
// truth, counts exact to the frame, repairs told, names shown safely, nothing to do, what looks
// like a recording, and a take that would silence other tracks. Each case says the command,
// its exit, what it prints where, and what the files hold before and after.

#include "CliRecordings.h"
#include "engine/MixReference.h"
#include "storage/ZvWriterLock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace clitest;
using testsupport::ProgramResult;
using testsupport::ReadBytes;
using testsupport::RunProgram;
using testsupport::TempDir;
using testsupport::WriteBytes;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The default mix of a recording made by MakeRecording: tracks 1 and 2, centre, fader 56.
const std::vector<mixref::TrackMix> kDefaultMix = {
    {0, 56, true}, {0, 56, true}, {0, 56, false}, {0, 56, false}};

std::vector<std::uint8_t> Bytes(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> b;
    for (const std::int16_t s : samples) {
        b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s)));
        b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
    }
    return b;
}

// Runs a shell line (bash) with TAVELO standing for the program.
ProgramResult Shell(const std::string& line, const std::vector<std::string>& env = {}) {
    return testsupport::RunCommand({"bash", "-c", "TAVELO='" TAVELO_EXE "'; " + line}, env);
}

std::int64_t FileSize(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
}

bool WaitFor(const std::function<bool()>& done, int seconds = 20) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (!done() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

// Samples (interleaved frames) written at byte offset `at` of an existing file.
void PutSamples(const std::string& path, std::int64_t at, const std::vector<std::int16_t>& s) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const auto b = Bytes(s);
    ASSERT_EQ(::pwrite(fd, b.data(), b.size(), at), static_cast<ssize_t>(b.size()));
    ::close(fd);
}

// `count` bytes at `offset` of a file too large to read whole (a sparse one of 2 GB).
std::vector<std::uint8_t> ReadAt(const std::string& path, std::int64_t offset, std::size_t count) {
    std::vector<std::uint8_t> b(count);
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_EQ(::pread(fd, b.data(), count, offset), static_cast<ssize_t>(count)) << path;
    ::close(fd);
    return b;
}

std::vector<std::int16_t> Samples(const std::vector<std::uint8_t>& b, std::size_t from = 0) {
    std::vector<std::int16_t> out;
    for (std::size_t i = from; i + 1 < b.size(); i += 2)
        out.push_back(static_cast<std::int16_t>(b[i] | b[i + 1] << 8));
    return out;
}

// Mono input for the virtual device: sample i is i * 5 + 3.
std::string WriteMonoInput(const TempDir& dir, std::int64_t frames) {
    std::vector<std::int16_t> s;
    for (std::int64_t i = 0; i < frames; ++i) s.push_back(static_cast<std::int16_t>(i * 5 + 3));
    WriteBytes(dir.file("in.raw"), Bytes(s));
    return dir.file("in.raw");
}

} // namespace

// 1 and 2: a mixdown never mixes a take under way; a playback may, and says so; a recording
// changed by another program while it is played ends the playback, with what happened.
TEST(CliEdges, ReadersNoticeAWriterAndAChangedFile) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    MakeRecording(song, 22050 * 2);
    const std::string out = dir.file("mix.raw");
    const int writer =
        testsupport::StartProgram({"record", song, "--seconds=30", "--audio=virtual", "--replace"},
                                  {"TAVELOLITE_VIRTUAL_PACE=realtime"}, dir.file("writer.txt"));
    const std::string pid = std::to_string(writer);
    // The recorder holds the recording from before it reads the header to its end.
    ASSERT_TRUE(WaitFor([&] { return FindLockHolder(FileIdOf(song)) == writer; }));

    auto r = RunProgram({"info", song});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Every key, and an undo line once the take has written its first block.
    const std::string keys = r.out.substr(0, r.out.find("Undo: "));
    EXPECT_EQ(std::count(keys.begin(), keys.end(), '\n'), 13) << r.out;
    EXPECT_EQ(r.err, "tavelolite info: " + song + " is being written by another program (process " +
                         pid + "); what it holds may change meanwhile.\n");

    r = RunProgram({"mixdown", song, out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tavelolite mixdown: Mixing failed: " + song +
                         " is being recorded by process " + pid +
                         "; mix it down when the take has ended.\n");
    EXPECT_FALSE(fs::exists(out)) << "nothing is created";

    r = RunProgram(With({"play", song, "--seconds=0.2"}, kShort), {"TAVELOLITE_VIRTUAL_PACE=fast"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "tavelolite play: Playback: the recording file (" + song +
                         ") is being written by another program (process " + pid +
                         "); what is played may change while it plays.\n");
    EXPECT_EQ(r.out.rfind("Played 0.20 s (4410 frames)", 0), 0u) << r.out;
    kill(writer, SIGINT);
    EXPECT_EQ(testsupport::WaitProgram(writer), 0) << Text(ReadBytes(dir.file("writer.txt")));

    // Changes under a playback in real time: it ends at the next block and fails.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> act;
        std::string says;
    };
    const std::string file = "the recording file (" + song + ")";
    const Case cases[] = {
        {"cut short", [](const std::string& p) { fs::resize_file(p, 3000 + 8 * 22050 / 4); },
         file + " was cut short by another program while it was being played."},
        {"deleted", [](const std::string& p) { fs::remove(p); },
         file + " was deleted while it was being played."},
        {"replaced",
         [](const std::string& p) {
             WriteBytes(p + ".new", ReadBytes(p));
             fs::rename(p + ".new", p);
         },
         file + " was replaced by another file while it was being played."},
        {"another header",
         [](const std::string& p) {
             const int fd = ::open(p.c_str(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, "X", 1, 72), 1);
             ::close(fd);
         },
         "the header of " + file + " was changed by another program while it was being played."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeRecording(song + ".made", 22050 * 5);
        fs::rename(song + ".made", song);
        const std::string heard = dir.file("heard.raw");
        fs::remove(heard);
        const int pid = testsupport::StartProgram(
            With({"play", song}, kShort),
            {"TAVELOLITE_VIRTUAL_PACE=realtime", "TAVELOLITE_VIRTUAL_OUTPUT=" + heard},
            dir.file("play.txt"));
        ASSERT_TRUE(WaitFor([&] { return FileSize(heard) > 0; }));
        c.act(song);
        const auto acted = Clock::now();
        EXPECT_EQ(testsupport::WaitProgram(pid), 1);
        EXPECT_LT(Clock::now() - acted, std::chrono::seconds(3)) << "noticed at the next block";
        const std::string said = Text(ReadBytes(dir.file("play.txt")));
        EXPECT_NE(said.find("tavelolite play: Playback stopped: " + c.says + "\n"),
                  std::string::npos)
            << said;
        // What was heard before, if anything finished playing before the change was seen.
        EXPECT_TRUE(said.find("tavelolite play: played ") != std::string::npos ||
                    said.find("tavelolite play: nothing was played.\n") != std::string::npos)
            << said;
        EXPECT_EQ(said.find("Played "), std::string::npos) << "no success line: " << said;
        EXPECT_LT(FileSize(heard), 22050 * 4 * 4) << "not the whole recording, nor silence for it";
    }
}

// 3: a file past the format's limit is refused by every command with the limit named; at the
// limit every command works to its last frame, and positions past it are numbers, not overflows
// (the sanitizer build runs this too).
TEST(CliEdges, TheTwoGigabyteLimit) {
    TempDir dir;
    const std::string song = dir.file("edge.zvw");
    MakeRecording(song, 0);
    ASSERT_EQ(RunProgram({"set", song, "--record=3", "--record-mode=mono"}).exitCode, 0);
    // The last whole frame of four tracks below 2^31 - 1 bytes, and 100 known frames before it.
    const std::int64_t last = (2147483647 - 3000) / 8;
    fs::resize_file(song, 3000 + 8 * last);
    std::vector<std::int16_t> tail;
    for (std::int64_t f = last - 100; f < last; ++f)
        for (int t = 1; t <= 4; ++t) tail.push_back(SampleOf(t, f));
    PutSamples(song, 3000 + 8 * (last - 100), tail);

    auto r = RunProgram({"info", song});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\nFrames: " + std::to_string(last) + "\n"), std::string::npos) << r.out;
    const std::string start = "--start=" + std::to_string(last - 99);
    r = RunProgram({"mixdown", song, dir.file("end.raw"), start});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadSamples(dir.file("end.raw")), mixref::Mix(tail, kDefaultMix, 2, 0, 100));
    r = RunProgram(With({"play", song, start}, kShort), {"TAVELOLITE_VIRTUAL_PACE=fast"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Played 0.00 s (100 frames) of tracks 1,2 from frame " +
                              std::to_string(last - 99),
                          0),
              0u)
        << r.out;
    r = RunProgram(
        With({"overdub", song, start}, kShort),
        {"TAVELOLITE_VIRTUAL_PACE=fast", "TAVELOLITE_VIRTUAL_INPUT=" + WriteMonoInput(dir, 200)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(FileSize(song), 3000 + 8 * last) << "an overdub never grows a recording";
    {
        // Only the tail is read back: the file is sparse, but 2 GB long.
        const auto now = Samples(ReadAt(song, 3000 + 8 * (last - 100), 800));
        for (int f = 0; f < 100; ++f)
            for (int t = 1; t <= 4; ++t)
                ASSERT_EQ(now[f * 4 + t - 1],
                          t == 3 ? static_cast<std::int16_t>(f * 5 + 3) : tail[f * 4 + t - 1])
                    << "frame " << f << " track " << t;
    }
    r = RunProgram({"mixdown", song, dir.file("none.raw"), "--start=2147483000"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("holds no sound from frame 2147483000 on (its last frame is " +
                         std::to_string(last) + ") to mix."),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir.file("none.raw")));

    // One frame more, and a one-track file of 4 GB: no command takes them.
    const std::string over = dir.file("over.zvw");
    const std::string huge = dir.file("huge.zvw");
    MakeRecording(over, 0);
    fs::resize_file(over, 3000 + 8 * (last + 1));
    ASSERT_EQ(RunProgram({"create", huge, "--tracks=1"}).exitCode, 0);
    fs::resize_file(huge, 4295170296LL);
    for (const auto& [path, size] :
         {std::pair{over, 3000 + 8 * (last + 1)}, std::pair{huge, std::int64_t{4295170296LL}}}) {
        const auto before = ReadAt(path, 0, 1354);
        const std::string says = path + " is not a recording: it is " + std::to_string(size) +
                                 " bytes long, past the largest size a recording can have (2 GB, "
                                 "2147483647 bytes).\n";
        const std::vector<std::vector<std::string>> commands = {
            {"info", path},
            {"set", path, "--pan=1:3"},
            With({"play", path}, kShort),
            With({"overdub", path}, kShort),
            With({"record", path, "--seconds=1"}, kShort),
            {"mixdown", path, dir.file("over.raw")},
        };
        for (const auto& args : commands) {
            SCOPED_TRACE(args[0] + " " + path);
            r = RunProgram(args, {"TAVELOLITE_VIRTUAL_PACE=fast"});
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        }
        EXPECT_EQ(FileSize(path), size);
        EXPECT_EQ(ReadAt(path, 0, 1354), before);
    }
    EXPECT_FALSE(fs::exists(dir.file("over.raw")));
}

// 4, 5 and 7: standard output holds what a command says it does, and only that. A mix sent
// there (by "-" or by its name) is the mix alone, the words going to standard error; Ctrl-C
// or a failure leaves it empty of words and says what the output holds; a standard output
// that cannot be written fails the command.
TEST(CliEdges, StandardOutputTellsTheTruth) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    const auto frames = MakeRecording(song, 100000);
    const auto mix = Bytes(mixref::Mix(frames, kDefaultMix, 2, 0, 100000));
    const std::string line = "Mixed 4.54 s (100000 frames) of tracks 1,2 into ";

    auto r = RunProgram({"mixdown", song, "-"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out == Text(mix)) << "the mix, and only the mix, through a pipe";
    // The words: what was mixed, then its loudness, on standard error.
    const auto wordsOf = [](const std::string& err) {
        const auto at = err.find("Loudness: ");
        EXPECT_NE(at, std::string::npos) << err;
        return err.substr(0, at);
    };
    EXPECT_EQ(wordsOf(r.err), line + "standard output (stereo raw 16-bit).\n");
    const std::string out = dir.file("out.raw");
    for (const std::string name : {"-", "/dev/stdout"}) {
        SCOPED_TRACE(name);
        WriteBytes(out, {9, 9, 9});
        r = Shell("\"$TAVELO\" mixdown '" + song + "' " + name + " > '" + out + "'");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(wordsOf(r.err),
                  line + (name == "-" ? "standard output" : name) + " (stereo raw 16-bit).\n");
        EXPECT_TRUE(ReadBytes(out) == mix);
    }
    // A reader that goes away is a write that failed, not a silent end.
    r = Shell("\"$TAVELO\" mixdown '" + song +
              "' - | head -c 1000 > /dev/null; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("tavelolite mixdown: Mixing failed: the mixdown to standard output could "
                         "not be written: Broken pipe."),
              std::string::npos)
        << r.err;

    // Ctrl-C while the mix waits for a reader: what went out is said, in whole frames.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        const int err = ::open(dir.file("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err, 2);
        ::close(pipeFds[0]);
        ::execl(TAVELO_EXE, TAVELO_EXE, "mixdown", song.c_str(), "-", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The first samples say the mixdown runs (and listens for Ctrl-C); then the pipe fills and
    // the mix waits for its reader.
    std::vector<std::uint8_t> got;
    char chunk[65536];
    ssize_t n = ::read(pipeFds[0], chunk, 4);
    ASSERT_GT(n, 0);
    got.insert(got.end(), chunk, chunk + n);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, SIGINT);
    while ((n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0)
        got.insert(got.end(), chunk, chunk + n);
    ::close(pipeFds[0]);
    EXPECT_EQ(testsupport::WaitProgram(pid), 1);
    ASSERT_EQ(got.size() % 4, 0u) << "whole frames";
    ASSERT_LT(got.size(), mix.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), mix.begin()));
    char said[160];
    std::snprintf(said, sizeof said,
                  "tavelolite mixdown: stopped before the end: %.2f s (%zu frames) of the mix went "
                  "to standard output.\n",
                  static_cast<double>(got.size() / 4) / 22050, got.size() / 4);
    EXPECT_EQ(Text(ReadBytes(dir.file("err.txt"))), said);

    // Standard output that takes nothing.
    const std::string full =
        "standard output could not be written: " + std::string(std::strerror(ENOSPC)) + "\n";
    const std::string input = WriteMonoInput(dir, 100000);
    struct Case {
        std::string args;
        std::string says;
    };
    const Case cases[] = {
        {"info '" + song + "'", "tavelolite info: " + full},
        {"mixdown '" + song + "' '" + dir.file("m.raw") + "'", "tavelolite mixdown: " + full},
        {"overdub '" + song + "' --seconds=0.1 --audio=virtual", "tavelolite overdub: " + full},
        {"--version", "tavelolite: " + full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        r = Shell("\"$TAVELO\" " + c.args + " > /dev/full",
                  {"TAVELOLITE_VIRTUAL_PACE=fast", "TAVELOLITE_VIRTUAL_INPUT=" + input});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.says);
    }
}

// 6: a block that could not be written whole is reported as what reached the file, to the
// frame. The disk fills in the middle of the third block of an overdub: nine frames and part of
// a tenth of it reach the file, and the count says nine.
TEST(CliEdges, AnOverdubThatRunsOutOfRoomCountsToTheFrame) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    const auto frames = MakeRecording(song, 30000);
    ASSERT_EQ(RunProgram({"set", song, "--record=3", "--record-mode=mono"}).exitCode, 0);
    const auto before = ReadBytes(song);
    const std::int64_t block = 5512; // frames
    ProgramResult r;
    {
        const testsupport::FileSizeLimit diskFull(3000 + 2 * block * 8 + 9 * 8 + 3);
        r = RunProgram(With({"overdub", song}, kShort),
                       {"TAVELOLITE_VIRTUAL_PACE=fast",
                        "TAVELOLITE_VIRTUAL_INPUT=" + WriteMonoInput(dir, 40000)});
    }
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    const std::int64_t kept = 2 * block + 9;
    char says[200];
    std::snprintf(says, sizeof says,
                  "tavelolite overdub: kept %.2f s (%lld frames) in track 3 from frame 1.\n",
                  static_cast<double>(kept) / 22050, static_cast<long long>(kept));
    EXPECT_NE(r.err.find(std::string("could not be written: ") + std::strerror(EFBIG)),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    // Frames before `kept` hold the input in track 3, every other sample what it held.
    const auto after = ReadBytes(song);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 1354, before.begin()));
    const auto now = Samples(after, 3000);
    for (std::int64_t f = 0; f < 30000; ++f)
        for (int t = 1; t <= 4; ++t) {
            const std::int16_t want =
                t == 3 && f < kept ? static_cast<std::int16_t>(f * 5 + 3) : frames[f * 4 + t - 1];
            ASSERT_EQ(now[f * 4 + t - 1], want) << "frame " << f + 1 << " track " << t;
        }
}

// 8: every repair of the stored settings is told, the device numbers too.
TEST(CliEdges, StoredDeviceNumbersOutOfRangeAreRepairedAndTold) {
    TempDir dir;
    TempDir config;
    const std::string song = dir.file("song.zvw");
    MakeRecording(song, 3000);
    const std::string store = config.file("TaveloLite/TaveloLite.ini");
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + config.path().string(),
                                          "TAVELOLITE_VIRTUAL_PACE=fast"};
    const std::string told =
        "the stored setting SoundCard/WaveInDeviceId was \"99\", which is not valid; it has been "
        "reset to -1.\n";
    const std::string toldOut =
        "the stored setting SoundCard/WaveOutDeviceId was \"-7\", which is not valid; it has "
        "been reset to -1.\n";
    for (const std::vector<std::string>& args :
         {With({"play", song}, kShort), std::vector<std::string>{"devices", "--audio=virtual"}}) {
        SCOPED_TRACE(args[0]);
        fs::create_directories(config.file("TaveloLite"));
        const std::string text = "[SoundCard]\nWaveInDeviceId=99\nWaveOutDeviceId=-7\n";
        WriteBytes(store, {text.begin(), text.end()});
        const auto r = RunProgram(args, env);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err,
                  "tavelolite " + args[0] + ": " + told + "tavelolite " + args[0] + ": " + toldOut);
        const std::string after = Text(ReadBytes(store));
        EXPECT_NE(after.find("WaveInDeviceId=-1\n"), std::string::npos) << after;
        EXPECT_NE(after.find("WaveOutDeviceId=-1\n"), std::string::npos) << after;
    }
}

// 9: a file name is shown with its control characters escaped, in every message, as a title is.
TEST(CliEdges, NamesAreShownWithTheirControlCharactersEscaped) {
    TempDir dir;
    const std::string evil = dir.file("take\x1b[31mred\nline\x9b.zvw");
    const std::string shown = dir.file("take\\x1b[31mred\\nline\\x9b.zvw");
    ASSERT_EQ(RunProgram({"create", evil, "--tracks=2"}).exitCode, 0);
    const std::string junk = dir.file("junk\x07.zvw");
    WriteBytes(junk, {'h', 'i'});
    const std::string mix = dir.file("mix\x1b]0;title\x07.raw");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says; // on standard output when the command succeeds, else on standard error
    };
    const Case cases[] = {
        {{"create", evil}, 1, "tavelolite create: " + shown + " already exists"},
        {{"set", evil, "--record=3"}, 1, shown + " has 2 tracks; there is no track 3."},
        {{"info", junk}, 1, dir.file("junk\\x07.zvw") + " is not a recording"},
        {With({"play", evil}, kShort), 1, "(" + shown + ") holds no sound to play."},
        {{"mixdown", evil, mix}, 1, "(" + shown + ") holds no sound to mix."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const auto r = RunProgram(c.args, {"TAVELOLITE_VIRTUAL_PACE=fast"});
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.says), std::string::npos) << r.err;
        for (const std::string& text : {r.out, r.err})
            for (const char raw : {'\x1b', '\x07', '\x9b'})
                EXPECT_EQ(text.find(raw), std::string::npos) << text;
    }
    // And a success line names its output the same way.
    MakeRecording(dir.file("song.zvw"), 1000);
    const auto r = RunProgram({"mixdown", dir.file("song.zvw"), mix});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(" into " + dir.file("mix\\x1b]0;title\\x07.raw") + " (stereo"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(fs::exists(mix)) << "the file itself has the name it was given";
}

// 10: nothing to do is not success. A start past the last frame (or a recording without sound)
// is refused before anything is created or emptied.
TEST(CliEdges, NothingToDoIsRefusedAndTouchesNothing) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    MakeRecording(song, 5000);
    const std::string empty = dir.file("empty.zvw");
    ASSERT_EQ(RunProgram({"create", empty}).exitCode, 0);
    const std::string target = dir.file("mix.raw");
    WriteBytes(target, {1, 2, 3, 4});
    const auto songBefore = ReadBytes(song);
    const auto emptyBefore = ReadBytes(empty);
    const std::string past = " holds no sound from frame 5001 on (its last frame is 5000)";
    const std::string file = "the recording file (" + song + ")";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {With({"play", song, "--start=5001"}, kShort),
         "tavelolite play: Cannot play: " + file + past +
             " to play.\ntavelolite play: nothing was played.\n"},
        {With({"overdub", song, "--start=5001"}, kShort),
         "tavelolite overdub: Cannot overdub: " + file + past +
             " to play along to; use record.\ntavelolite overdub: nothing was recorded.\n"},
        {With({"overdub", empty}, kShort),
         "tavelolite overdub: Cannot overdub: the recording file (" + empty +
             ") holds no sound to play along to; use record.\ntavelolite overdub: nothing was "
             "recorded.\n"},
        {{"mixdown", song, target, "--start=5001"},
         "tavelolite mixdown: Mixing failed: " + file + past + " to mix.\n"},
        {{"mixdown", empty, target},
         "tavelolite mixdown: Mixing failed: the recording file (" + empty +
             ") holds no sound to mix.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const auto r = RunProgram(c.args, {"TAVELOLITE_VIRTUAL_PACE=fast"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(ReadBytes(song), songBefore);
    EXPECT_EQ(ReadBytes(empty), emptyBefore);
    EXPECT_EQ(ReadBytes(target), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    // The last frame is something to do.
    const auto r = RunProgram({"mixdown", song, target, "--start=5000"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(FileSize(target), 4);
}

// 11: a mixdown never replaces what looks like a recording: a name ending in .zvw, a recording
// whose signature has a damaged byte, one whose signature is gone but whose header is sound.
TEST(CliEdges, AMixdownNeverReplacesWhatLooksLikeARecording) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    MakeRecording(song, 2000);
    auto damaged = ReadBytes(song);
    damaged[5] ^= 0x01;
    auto unsigned_ = ReadBytes(song);
    std::fill(unsigned_.begin(), unsigned_.begin() + 20, 0);
    const std::string notes = "some notes";
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string why;
    };
    const Case cases[] = {
        {"damaged.raw", damaged, "starts like a recording (its signature is damaged)"},
        {"unsigned.raw", unsigned_, "starts like a recording (its signature is damaged)"},
        {"notes.ZVW", {notes.begin(), notes.end()}, "is named like a recording (.zvw)"},
        {"copy.raw", ReadBytes(song), "is a recording"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.file(c.name);
        WriteBytes(out, c.bytes);
        // By its name, or as standard output sent to the end of it.
        for (const bool appended : {false, true}) {
            const auto r = appended ? Shell("\"$TAVELO\" mixdown '" + song + "' - >> '" + out + "'")
                                    : RunProgram({"mixdown", song, out});
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("it " + c.why), std::string::npos) << r.err;
            EXPECT_EQ(ReadBytes(out), c.bytes);
        }
    }
    // An earlier mixdown of that name is replaced.
    WriteBytes(dir.file("mix.raw"), {1, 2, 3});
    EXPECT_EQ(RunProgram({"mixdown", song, dir.file("mix.raw")}).exitCode, 0);
    EXPECT_EQ(FileSize(dir.file("mix.raw")), 2000 * 4);
}

// 12: record writes whole frames, silence in every track it does not record. Where those hold
// sound it refuses, and points to overdub and --replace; --replace records over them.
TEST(CliEdges, RecordRefusesToSilenceTracksThatHoldSound) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    const auto frames = MakeRecording(song, 30000);
    ASSERT_EQ(RunProgram({"set", song, "--record=3", "--record-mode=mono"}).exitCode, 0);
    const auto before = ReadBytes(song);
    const std::vector<std::string> env = {"TAVELOLITE_VIRTUAL_PACE=fast",
                                          "TAVELOLITE_VIRTUAL_INPUT=" + WriteMonoInput(dir, 40000)};
    auto r = RunProgram(With({"record", song, "--seconds=0.5"}, kShort), env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tavelolite record: tracks 1,2,4 of " + song +
                         " hold sound where this take would go, and record would silence them: "
                         "use overdub to record track 3 while they play, or add --replace to "
                         "record over them anyway. Nothing was recorded.\n");
    EXPECT_EQ(ReadBytes(song), before);

    // Past the recording's end there is nothing to silence.
    r = RunProgram(With({"record", song, "--seconds=0.1", "--start=30001"}, kShort), env);
    EXPECT_EQ(r.exitCode, 0) << r.err;

    r = RunProgram(With({"record", song, "--seconds=0.4", "--replace"}, kShort), env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Whole blocks of 5512 frames until 0.4 s are on disk.
    long long recorded = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "Recorded %*f s (%lld frames) into track 3 from frame 1.",
                          &recorded),
              1)
        << r.out;
    EXPECT_GE(recorded, 8820);
    EXPECT_EQ(recorded % 5512, 0);
    const auto now = Samples(ReadBytes(song), 3000);
    for (std::int64_t f = 0; f < 30000; ++f)
        for (int t = 1; t <= 4; ++t) {
            const std::int16_t want = f >= recorded ? frames[f * 4 + t - 1]
                                      : t == 3      ? static_cast<std::int16_t>(f * 5 + 3)
                                                    : 0;
            ASSERT_EQ(now[f * 4 + t - 1], want) << "frame " << f + 1 << " track " << t;
        }
}
