// Playback and overdub through a real audio server (jackd with its dummy driver, one per test)
// on the default devices, our own JACK client, while two busy processes load the machine:
//   - with realtime priority, as musicians run it: an overdub whose output the user wired to
//     its own input records what it plays one cycle later, every sample, take after take, and
//     the wiring stays as the user left it; a playback captured by a JACK client of the test's
//     own is the reference mix exactly;
//   - without: a take through another client is exact, or says what the server dropped;
//   - at 48000 Hz: every pass at the server's rate, exact, and a recording at another refused.

#include "JackPassChecks.h"
#include "PassTestSupport.h"
#include "audio/AudioTestHelpers.h"
#include "audio/JackTestClients.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace passtest;
using audiotest::JackBackend;
using Scheduling = testsupport::JackServer::Scheduling;
using Ports = std::map<std::string, std::vector<std::string>>;

namespace {

constexpr int kRate = 44100;

bool Connected(const Ports& ports, const std::string& from, const std::string& to) {
    const auto it = ports.find(from);
    return it != ports.end() && std::count(it->second.begin(), it->second.end(), to) > 0;
}

// The program's first use of its devices: the device check it makes at start-up, which wires
// the ports to the server's.
bool FirstUse() {
    ZvNullHost host;
    ZvWaveMultitrack check(&host);
    ZvDeviceCheckResults r;
    check.CheckFullDuplex(nullptr, r);
    return r.FullDuplexUsable;
}

// The user's wiring of our inputs: whatever feeds them taken away, `from` (our own outputs
// unless given) connected in its place. Empty when it worked.
std::string Wire(const JackBackend& jack, std::vector<std::string> from = {}) {
    if (from.empty()) from = {"TaveloLite:out_1", "TaveloLite:out_2"};
    const Ports ports = jack.Server().Ports();
    for (int c = 0; c < 2; ++c) {
        const std::string in = "TaveloLite:in_" + std::to_string(c + 1);
        for (const std::string& old : ports.count(in) ? ports.at(in) : std::vector<std::string>{})
            if (!jack.Server().Disconnect(old, in)) return "cannot take " + old + " off " + in;
        if (!jack.Server().Connect(from[c], in))
            return "cannot wire: " + jack.Server().LastToolError();
    }
    return "";
}

// Where `got` (frames of left and right from frame `first`) begins in `want`: the frame of
// `want` the 64 frames from `first` match, or -1.
std::int64_t Find(const std::vector<std::int16_t>& got, std::int64_t first,
                  const std::vector<std::int16_t>& want) {
    const std::int64_t n = 64;
    if (2 * (first + n) > static_cast<std::int64_t>(got.size())) return -1;
    for (std::int64_t j = 0; 2 * (j + n) <= static_cast<std::int64_t>(want.size()); ++j)
        if (std::equal(got.begin() + 2 * first, got.begin() + 2 * (first + n),
                       want.begin() + 2 * j))
            return j;
    return -1;
}

// The first frame from which both channels carry sound.
std::int64_t FirstSound(const std::vector<std::int16_t>& lr) {
    std::int64_t f = 0;
    while (2 * f + 1 < static_cast<std::int64_t>(lr.size()) &&
           (lr[2 * f] == 0 || lr[2 * f + 1] == 0))
        ++f;
    return f;
}

void Apply(Song& song, float slice) {
    song.engine.setTimeSlice(slice);
    song.engine.setNoOfBuffers(8);
    song.engine.setBlockSize(1);
}

// A four-track song whose tracks 1 and 2 play while 3 and 4 record, overdubbed on the default
// devices; tracks 3 and 4 afterwards, as left and right.
struct SelfOverdub {
    Song song;
    bool ok = false;
    std::vector<std::int16_t> recorded;

    // roundTrip: the frames the overdub puts its input earlier (its latency compensation).
    SelfOverdub(int rate, std::int64_t frames, float slice, int roundTrip = 0)
        : song(4, rate, frames, 0, testsupport::MemoryTestRoot()) {
        song.Set({{-32, 0, true}, {10, 56, true}, {0, 0, true}, {32, 200, false}});
        song.Record({3, 4});
        Apply(song, slice);
        song.engine.setRoundTripFrames(roundTrip);
        Overdub o(song, 2, 0);
        ok = o.Run();
        const auto file = testsupport::ReadBytes(song.path);
        EXPECT_EQ(static_cast<std::int64_t>(file.size()), 3000 + frames * 8);
        for (std::int64_t f = 1;
             f <= frames && 3000 + f * 8 <= static_cast<std::int64_t>(file.size()); ++f) {
            recorded.push_back(SampleAt(file, 4, f, 3));
            recorded.push_back(SampleAt(file, 4, f, 4));
            EXPECT_EQ(SampleAt(file, 4, f, 1), song.At(f, 1)) << f;
            EXPECT_EQ(SampleAt(file, 4, f, 2), song.At(f, 2)) << f;
        }
    }
    // Tracks 3 and 4 hold what was played, `shift` frames later, and silence before (an
    // overdub put earlier by its whole round trip has no silence, and ends with what the
    // last frames' round trip did not bring back: it is not compared).
    std::int64_t FirstWrongFrame(std::int64_t shift, std::int64_t unknownAtEnd = 0) const {
        const std::int64_t frames = song.Frames();
        const auto played = song.Heard(2, 0, frames, frames, true);
        for (std::int64_t f = 0; f < frames - unknownAtEnd; ++f)
            for (int c = 0; c < 2; ++c) {
                const std::int16_t want = f < shift ? 0 : played[2 * (f - shift) + c];
                if (recorded[2 * f + c] != want) return f + 1;
            }
        return 0;
    }
};

} // namespace

TEST(PlayPassJack, AnOverdubWiredToItselfRecordsWhatItPlaysOneCycleLaterTakeAfterTake) {
    JackBackend jack("default");
    ASSERT_TRUE(jack.Ready()) << jack.Server().Log();
    ASSERT_TRUE(FirstUse());
    ASSERT_EQ(Wire(jack), "");
    testsupport::BusyProcesses busy(2);

    for (float slice : {0.1f, 0.25f}) {
        SCOPED_TRACE(std::to_string(slice) + " s / 8 / 1");
        const std::size_t log = jack.Server().LogSize();
        const auto began = std::chrono::steady_clock::now();
        SelfOverdub take(kRate, 3 * kRate + 321, slice);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        EXPECT_GT(took, 3.0) << "the pass lasted as long as its sound";
        ASSERT_TRUE(take.ok) << take.song.host.Messages()[0];
        ExpectNothingLostButWhatTheServerDropped(take.song.engine, take.song.host, jack.Server(),
                                                 log);
        EXPECT_EQ(take.FirstWrongFrame(jack.Server().Period()), 0);

        // The ports and the user's wiring are as they were.
        const Ports ports = jack.Server().Ports();
        EXPECT_EQ(testsupport::PortsNamed(ports, "TaveloLite"),
                  (std::vector<std::string>{"TaveloLite:in_1", "TaveloLite:in_2",
                                            "TaveloLite:out_1", "TaveloLite:out_2"}));
        for (const char* c : {"1", "2"}) {
            EXPECT_EQ(ports.at(std::string("TaveloLite:in_") + c),
                      std::vector<std::string>{std::string("TaveloLite:out_") + c});
            EXPECT_TRUE(Connected(ports, std::string("TaveloLite:out_") + c,
                                  std::string("system:playback_") + c));
        }
    }
}

TEST(PlayPassJack, APlaybackCapturedByAJackClientIsTheReferenceMix) {
    JackBackend jack("default");
    ASSERT_TRUE(jack.Ready()) << jack.Server().Log();
    audiotest::JackCapture capture(30 * kRate);
    ASSERT_TRUE(capture.Ready());
    // Our ports are there before the pass: the user wires them to the capture.
    for (int c = 0; c < 2; ++c)
        ASSERT_TRUE(
            jack.Server().Connect("TaveloLite:out_" + std::to_string(c + 1), capture.Port(c)));
    testsupport::BusyProcesses busy(2);
    constexpr std::int64_t kFrames = 3 * kRate + 321, kBlock = 1378;

    Song song(4, kRate, kFrames, 0, testsupport::MemoryTestRoot());
    song.Set({{-32, 0, true}, {10, 56, true}, {0, 30, false}, {32, 200, true}});
    Apply(song, 0.25f);
    const std::size_t log = jack.Server().LogSize();
    const bool ok = song.Play(song.dir.file("unused.raw"));
    ASSERT_TRUE(ok) << song.host.Messages()[0];
    if (!ExpectNothingLostButWhatTheServerDropped(song.engine, song.host, jack.Server(), log))
        return; // what the capture heard in a dropped cycle is not the mix

    // The client heard the mix from its first frame to its end, then silence.
    const std::int64_t played = (kFrames + kBlock - 1) / kBlock * kBlock;
    const auto want = song.Heard(2, 0, kFrames, played);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // a few cycles of silence
    const auto got = capture.Samples();
    EXPECT_EQ(capture.Inexact(), 0u);
    const std::int64_t first = FirstSound(got) - FirstSound(want);
    ASSERT_GE(first, 0);
    ASSERT_EQ(Find(got, first + FirstSound(want), want), FirstSound(want))
        << "frame " << first << " of the capture";
    const auto end = got.begin() + 2 * (first + played);
    ASSERT_LE(end, got.end());
    EXPECT_EQ(FirstDifference({got.begin() + 2 * first, end}, want), -1);
    EXPECT_TRUE(std::all_of(end, got.end(), [](std::int16_t v) { return v == 0; }));
}

namespace {

// Known frames of two tracks, as a JACK client of the test's own plays them.
std::vector<std::int16_t> SourceFrames(std::int64_t frames) {
    std::vector<std::int16_t> lr;
    for (std::int64_t f = 0; f < frames; ++f) {
        lr.push_back(SampleOf(1, f));
        lr.push_back(SampleOf(2, f));
    }
    return lr;
}

// The first recorded frame (from 1) from which a two-track take does not hold the source from
// its first frame on, or 0; silence before the source is heard is none.
std::int64_t FirstFrameNotTheSource(const NoiseRecording& r,
                                    const std::vector<std::uint8_t>& file) {
    std::int64_t first = 1;
    while (first < r.Frames(file) && SampleAt(file, 2, first, 1) == 0 &&
           SampleAt(file, 2, first, 2) == 0)
        ++first;
    for (std::int64_t f = first; f <= r.Frames(file); ++f)
        for (int t = 1; t <= 2; ++t)
            if (SampleAt(file, 2, f, t) != SampleOf(t, f - first)) return f;
    return 0;
}

} // namespace

// Without realtime priority a loaded machine holds the clients up, and the server drops
// cycles: what another client played into ours in them is damaged. Whatever happens, a take
// is exact and said to be good, or said to have lost sound.
TEST(PlayPassJack, WithoutRealtimePriorityATakeIsExactOrSaysWhatTheServerDropped) {
    JackBackend jack("default", kRate, Scheduling::Ordinary);
    ASSERT_TRUE(jack.Ready()) << jack.Server().Log();
    ASSERT_TRUE(FirstUse());
    testsupport::BusyProcesses busy(2);

    int told = 0, damaged = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("take " + std::to_string(round + 1));
        audiotest::JackSource source(SourceFrames(3 * kRate), "source");
        ASSERT_TRUE(source.Ready());
        ASSERT_EQ(Wire(jack, {source.Out(0), source.Out(1)}), "");
        NoiseRecording r({0.1f, 8, 1, kRate, 2, 2}, 1.0);
        ASSERT_TRUE(r.Record(1.5, [&] {
            if (r.engine.TotalBytesWritten > 0) source.Start();
        }));
        const std::int64_t wrong = FirstFrameNotTheSource(r, testsupport::ReadBytes(r.path));
        damaged += wrong != 0;
        if (r.engine.LastPassDevices().Lost()) {
            ++told;
            ASSERT_EQ(r.host.Messages().size(), 1u);
            EXPECT_NE(r.host.Messages()[0].find("Recording: "), std::string::npos);
            EXPECT_NE(r.host.Messages()[0].find(" s)"), std::string::npos) << "the time lost";
            continue;
        }
        EXPECT_TRUE(r.host.Messages().empty()) << r.host.Messages()[0];
        EXPECT_EQ(wrong, 0) << "damaged, and said to be good";
    }
    std::cout << "[ info ] takes damaged: " << damaged << " of 2; takes that told of dropped "
              << "cycles: " << told << " of 2\n";
}

TEST(PlayPassJack, AtAServerOf48000HzEveryPassRunsAtItsRateAndAnotherRateIsRefused) {
    constexpr int kServerRate = 48000;
    JackBackend jack("default", kServerRate);
    ASSERT_TRUE(jack.Ready()) << jack.Server().Log();
    const testsupport::JackServer& server = jack.Server();
    std::vector<std::string> env = server.Env();
    env.push_back("TAVELOLITE_AUDIO=default");

    // The device check, run at the server's rate; a new recording takes the server's rate
    // unless told otherwise.
    {
        ZvNullHost host;
        ZvWaveMultitrack check(&host);
        ZvDeviceCheckResults r;
        check.CheckFullDuplex(nullptr, r);
        EXPECT_TRUE(r.InputUsable && r.OutputUsable && r.FullDuplexUsable);
        EXPECT_EQ(r.SampleRate, kServerRate);
        EXPECT_TRUE(r.ServerRate);
    }
    testsupport::TempDir dir;
    auto run = testsupport::RunProgram({"create", dir.file("new.zvw")}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(
        testsupport::RunProgram({"info", dir.file("new.zvw")}).out.find("SampleRate: 48000\n"),
        std::string::npos);

    // A recording at 44100 Hz is refused before anything is taken, both rates named.
    run = testsupport::RunProgram({"create", dir.file("cd.zvw"), "--rate=44100"}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto before = testsupport::ReadBytes(dir.file("cd.zvw"));
    run = testsupport::RunProgram({"record", dir.file("cd.zvw"), "--seconds=1"}, env);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Cannot record: the recording's sample rate is 44100 Hz, but the "
                           "sound server runs at 48000 Hz."),
              std::string::npos)
        << run.err;
    EXPECT_EQ(testsupport::ReadBytes(dir.file("cd.zvw")), before);

    // With no round trip measured, an overdub takes the one the server reports for what its
    // devices' first use connects them to (the server's physical ports).
    const int reported = server.PortLatency("system:capture_1", "capture") +
                         server.PortLatency("system:playback_1", "playback");
    ASSERT_GT(reported, 0);
    testsupport::WriteFrames(dir.file("new.zvw"),
                             std::vector<std::int16_t>(4 * kServerRate / 2, 1000));
    ASSERT_EQ(testsupport::RunProgram({"set", dir.file("new.zvw"), "--record=3,4"}).exitCode, 0);
    // The default devices are then the server's own, and the other sound systems are not
    // even started (PortAudio, and through its ALSA probe the jack plugin, cost a third of a
    // second and could make the server drop a cycle): the loader tells what a command loads,
    // and listing the devices is the control that it would tell.
    std::vector<std::string> traced = env;
    traced.push_back("LD_DEBUG=files");
    run = testsupport::RunProgram({"devices"}, traced);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("libportaudio"), std::string::npos) << "the control";
    run = testsupport::RunProgram({"overdub", dir.file("new.zvw"), "--seconds=0.3"}, traced);
    EXPECT_EQ(run.err.find("libportaudio"), std::string::npos);
    if (run.exitCode == 0) {
        EXPECT_NE(run.out.find("put " + std::to_string(reported) + " frames earlier"),
                  std::string::npos)
            << run.out;
    } else { // the machine held the server up, and the overdub said so
        EXPECT_NE(run.err.find("the sound server dropped"), std::string::npos) << run.err;
    }

    // A recording fed by another client, every frame in place; then the server drops cycles
    // (another client holds them up) during a take: told, with the time lost, the take kept.
    {
        audiotest::JackSource source(SourceFrames(3 * kServerRate));
        ASSERT_TRUE(source.Ready());
        ASSERT_EQ(Wire(jack, {source.Out(0), source.Out(1)}), "");
        NoiseRecording r({0.1f, 8, 1, kServerRate, 2, 2}, 1.0);
        std::size_t log = server.LogSize();
        ASSERT_TRUE(r.Record(1.5, [&] {
            if (r.engine.TotalBytesWritten > 0) source.Start();
        }));
        // Silence until the source started, then the source from its first frame on.
        if (ExpectNothingLostButWhatTheServerDropped(r.engine, r.host, server, log)) {
            EXPECT_EQ(FirstFrameNotTheSource(r, testsupport::ReadBytes(r.path)), 0);
        }
        const auto file = testsupport::ReadBytes(r.path);
        std::int64_t first = 1;
        while (first < r.Frames(file) && SampleAt(file, 2, first, 1) == 0) ++first;
        EXPECT_GE(r.Frames(file) - first, kServerRate / 2) << "half a second of it, at least";

        audiotest::JackRelay late("late");
        ASSERT_TRUE(late.Ready());
        NoiseRecording dropped({0.1f, 8, 1, kServerRate, 2, 2}, 1.0);
        bool heldUp = false;
        ASSERT_TRUE(dropped.Record(0.6, [&] {
            if (!heldUp && dropped.engine.TotalBytesWritten > 0) late.HoldUpNextCycle(4);
            heldUp = heldUp || dropped.engine.TotalBytesWritten > 0;
        }));
        ASSERT_TRUE(dropped.engine.LastPassDevices().Lost());
        ASSERT_EQ(dropped.host.Messages().size(), 1u);
        EXPECT_NE(dropped.host.Messages()[0].find("Recording: the sound server dropped "),
                  std::string::npos)
            << dropped.host.Messages()[0];
        // What may help depends on how the server runs: realtime priority it has already.
        EXPECT_NE(dropped.host.Messages()[0].find(
                      server.Realtime() ? "A longer period (buffer size) of the sound server"
                                        : "A sound server running with realtime priority"),
                  std::string::npos)
            << dropped.host.Messages()[0];
        EXPECT_GE(dropped.engine.FramesKept, kServerRate / 2) << "the take is kept";
    }

    // An overdub wired to itself, then the mixdown of what it made: exact at 48000 Hz.
    ASSERT_EQ(Wire(jack), "");
    const std::size_t log = server.LogSize();
    SelfOverdub take(kServerRate, 2 * kServerRate, 0.1f);
    ASSERT_TRUE(take.ok) << take.song.host.Messages()[0];
    ExpectNothingLostButWhatTheServerDropped(take.song.engine, take.song.host, server, log);
    EXPECT_EQ(take.FirstWrongFrame(server.Period()), 0);

    std::vector<std::int16_t> frames;
    for (std::int64_t f = 1; f <= take.song.Frames(); ++f)
        for (int t = 1; t <= 4; ++t)
            frames.push_back(t <= 2 ? take.song.At(f, t) : take.recorded[2 * (f - 1) + t - 3]);
    const std::string out = take.song.dir.file("mix.raw");
    take.song.engine.setTrackRecordSetting(3, false);
    take.song.engine.setTrackRecordSetting(4, false);
    take.song.engine.Setup();
    take.song.engine.Playing = true;
    ASSERT_TRUE(take.song.engine.MixWave(out));
    EXPECT_EQ(FirstDifference(ReadSamples(out),
                              mixref::Mix(frames, take.song.mix, 2, 0, take.song.Frames())),
              -1);
}

// Our client starts an overdub's input and output in one cycle, so the round trip is the same in
// every pass: what the round-trip measurement finds is what an overdub is late by, and an
// overdub put earlier by it lands in time.
TEST(PlayPassJack, TheMeasuredRoundTripIsTheOverdubsAndCompensatedItLandsInTime) {
    JackBackend jack("default");
    ASSERT_TRUE(jack.Ready()) << jack.Server().Log();
    ASSERT_TRUE(FirstUse());
    ASSERT_EQ(Wire(jack), "");
    testsupport::BusyProcesses busy(2);

    TestHost host;
    ZvWaveMultitrack engine(&host);
    engine.setSampleRate(kRate);
    engine.setTimeSlice(0.25f);
    engine.setNoOfBuffers(8);
    engine.setBlockSize(1);
    engine.Playing = true;
    const ZvRoundTrip measured = engine.MeasureRoundTrip();
    ASSERT_TRUE(measured.Measured()) << measured.Problem;
    EXPECT_EQ(measured.Frames, jack.Server().Period()) << "one cycle, from our output to our input";

    SelfOverdub late(kRate, 2 * kRate, 0.25f);
    ASSERT_TRUE(late.ok) << late.song.host.Messages()[0];
    EXPECT_EQ(late.FirstWrongFrame(measured.Frames), 0) << "the uncompensated overdub";
    SelfOverdub inTime(kRate, 2 * kRate, 0.25f, measured.Frames);
    ASSERT_TRUE(inTime.ok) << inTime.song.host.Messages()[0];
    EXPECT_EQ(inTime.FirstWrongFrame(0, measured.Frames), 0) << "the compensated overdub";
}
