// tavelolite latency through the virtual devices' loopback cable, and the overdubs that use
// what it stored: in time with it, that many frames late without it.

#include "CliRecordings.h"
#include "engine/MixReference.h"
#include "startup/ZvRoundTripStore.h"
#include "startup/ZvSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using mixref::TrackMix;
using namespace clitest;
using testsupport::RunProgram;
using testsupport::TempDir;

namespace {

// The cable's delay in frames. At 22050 Hz it is 1234 / 22050 = 55.96 ms, the 56.0 ms expected in
// the output.
constexpr int kLoop = 1234;
// With kShort's buffers two buffers' worth may wait for input.

std::vector<std::string> Cable(int frames) {
    // An environment entry for RunProgram that makes the virtual input hear the virtual output
    // this many frames later.
    return {"TAVELOLITE_VIRTUAL_LOOPBACK=" + std::to_string(frames)};
}

// The setting's name within "Latency", ending in the rate. It must match the program's own
// spelling exactly, or the tests would read and write a different setting.
const std::string kKey = "virtual|Virtual Input|Virtual Output|22050";

} // namespace

TEST(CliLatency, MeasuresTheCableAndStoresItForThePairAndRate) {
    // Without this a value left by an earlier run could pass for the one measured here.
    DeleteSetting("Latency", kKey);
    auto r = RunProgram(With({"latency", "--rate=22050"}, kShort), Cable(kLoop));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Searching backwards from position 0 can only match at the start, so this is a test for a
    // prefix. The certainty's value is left open.
    EXPECT_EQ(r.out.rfind("Round trip: 1234 frames (56.0 ms)\nCertainty: ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nStored for overdubs at 22050 Hz with these devices.\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(GetSetting("Latency", kKey, ""), "1234");

    // A silent input (no cable) is refused, and what was stored stays.
    TempDir dir;
    const std::string zeros = dir.file("zeros.raw");
    testsupport::WriteBytes(zeros, std::vector<std::uint8_t>(400000, 0));
    r = RunProgram(With({"latency", "--rate=22050"}, kShort), {"TAVELOLITE_VIRTUAL_INPUT=" + zeros});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("tavelolite latency: Nothing was heard: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Nothing was stored."), std::string::npos) << r.err;
    // Still the value from the first measurement: a failed one must neither clear nor replace it.
    EXPECT_EQ(GetSetting("Latency", kKey, ""), "1234");
}

// Runs stereo and mono, each with the round trip stored and with 0 stored. The overdub's own cable
// is 1234 frames long in all four, so only the stored value decides where the take lands.
TEST(CliLatency, AnOverdubAfterMeasuringLandsInTimeAndWithoutTheRoundTripThatLate) {
    for (const char* mode : {"stereo", "mono"}) {
        for (int stored : {kLoop, 0}) {
            SCOPED_TRACE(std::string(mode) + ", stored " + std::to_string(stored));
            TempDir dir;
            const std::string song = dir.file("song.zvw");
            const auto frames = MakeRecording(song, 20000);
            ASSERT_EQ(RunProgram({"set", song, "--record=2", "--play=1", "--pan=1:-9",
                                  "--volume=1:30", std::string("--record-mode=") + mode})
                          .exitCode,
                      0);
            // The measurement stores what the cable does; a cable of 0 frames stores 0.
            auto r = RunProgram(With({"latency", "--rate=22050"}, kShort), Cable(stored));
            ASSERT_EQ(r.exitCode, 0) << r.err;
            r = RunProgram(With({"overdub", song}, kShort), Cable(kLoop));
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out,
                      "Overdubbed 0.91 s (20000 frames) into track 2 from frame 1, playing track "
                      "1" +
                          (stored ? std::string(", put 1234 frames earlier for the devices' round "
                                                "trip")
                                  : std::string()) +
                          ".\n");

            // Track 2 holds the first channel of what track 1 made the output play (the left
            // of the stereo mix, or the mono mix), from frame 1 or 1234 frames late.
            const int channels = std::string(mode) == "stereo" ? 2 : 1;
            // Only track 1 is switched on, with the pan of -9 and volume of 30 given to the set
            // command above. The two must be changed together.
            const auto mix = mixref::Mix(frames,
                                         {{-9, 30, true}, {0, 56, false}, {0, 56, false},
                                          {0, 56, false}},
                                         channels, 0, 20000);
            const auto file = testsupport::ReadBytes(song);
            // 4 tracks of 2 bytes make 8 bytes a frame. The length must stay at 20000 frames even
            // when the take is put earlier.
            ASSERT_EQ(file.size(), 3000u + 20000u * 8);
            // What the stored value leaves uncorrected: 0 frames when 1234 is stored, 1234 when 0
            // is.
            const std::int64_t late = kLoop - stored;
            for (std::int64_t f = 0; f < 20000; ++f) {
                for (int t = 1; t <= 4; ++t) {
                    const std::size_t at = 3000 + static_cast<std::size_t>((f * 4 + t - 1) * 2);
                    const auto got = static_cast<std::int16_t>(file[at] | file[at + 1] << 8);
                    std::int16_t want = frames[static_cast<std::size_t>(f * 4 + t - 1)];
                    // The late frames must be silent, not track 2's old samples. With 0 stored, f
                    // = 1234 takes mix[0], and f = 1235 takes mix[2] in stereo, the next left
                    // sample, or mix[1] in mono. With 1234 stored all 20000 frames must match, the
                    // last ones included.
                    if (t == 2)
                        want = f < late ? 0
                                        : mix[static_cast<std::size_t>((f - late) * channels)];
                    ASSERT_EQ(got, want) << "frame " << f + 1 << " track " << t;
                }
            }
        }
    }
}

TEST(CliLatency, AStoredRoundTripThatIsNoNumberIsToldAndNotUsed) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    MakeRecording(song, 6000);
    ASSERT_EQ(RunProgram({"set", song, "--record=2", "--play=1"}).exitCode, 0);
    // One value that is no number, one below the range and one just above it: the upper limit is
    // 22050 frames, one second at this rate.
    for (const char* bad : {"fast", "-5", "22051"}) {
        ASSERT_TRUE(SaveSetting("Latency", kKey, bad));
        const auto r = RunProgram(With({"overdub", song}, kShort), Cable(kLoop));
        // A bad setting only brings a warning; the overdub itself must still succeed.
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "tavelolite overdub: the stored round trip of these devices at 22050 Hz "
                         "(Latency/" +
                             kKey + ") is \"" + bad +
                             "\", which is not a number of frames from 0 to 22050; it is not "
                             "used (measure it again with tavelolite latency).\n");
        // The word appears in the report only when the take was moved, so its absence shows that
        // the bad value was not applied.
        EXPECT_EQ(r.out.find("earlier"), std::string::npos) << r.out;
    }
    // Keeps the last bad value from reaching later overdubs with these devices at this rate.
    DeleteSetting("Latency", kKey);
}
