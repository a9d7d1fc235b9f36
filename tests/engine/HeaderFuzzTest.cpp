// Damaged recordings, made at random from a seed so that any failure can be replayed: their
// headers changed field by field and byte by byte, their lengths cut, grown by part of a frame
// or pushed to the format's limit, their passes started anywhere up to the last frame number
// there can be. Whatever the file, the header check says yes or names the field, and a file it
// accepts mixes down and plays to its last whole frame and no further. The sanitizer build runs
// these too, so an overflow in the position arithmetic is a failure here.

#include "engine/ZvWaveMultitrack.h"

#include "PassTestSupport.h"
#include "audio/AudioTestHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <random>

using namespace passtest;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

// A field of the header as the fuzz sees it: where it is and how wide.
struct Field {
    std::size_t offset;
    int width;
};
const Field kFields[] = {{20, 4}, {24, 4},  {36, 4},  {40, 4},   {44, 4},   {48, 4},
                         {52, 4}, {584, 4}, {840, 4}, {1096, 2}, {1224, 2}, {1352, 2}};
const std::int64_t kInteresting[] = {0,
                                     1,
                                     2,
                                     3,
                                     4,
                                     5,
                                     -1,
                                     -2,
                                     11025,
                                     22050,
                                     44100,
                                     48000,
                                     32767,
                                     -32768,
                                     65535,
                                     512,
                                     -32,
                                     32,
                                     std::numeric_limits<std::int32_t>::max(),
                                     std::numeric_limits<std::int32_t>::min()};

void Put(std::vector<std::uint8_t>& b, std::size_t at, std::int64_t v, int width) {
    for (int i = 0; i < width; ++i)
        b[at + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i));
}

} // namespace

TEST(HeaderFuzz, EveryDamagedFileIsRefusedWithItsFieldOrPlaysToItsLastWholeFrame) {
    constexpr std::uint32_t kSeed = 20261215;
    constexpr int kCases = 300;
    std::mt19937 random(kSeed);
    const auto pick = [&](std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(random);
    };
    Song song(3, 22050, 3000);
    const std::vector<std::uint8_t> good = ReadBytes(song.path);
    audiotest::ScopedEnv pace("TAVELOLITE_VIRTUAL_PACE", "fast");
    int accepted = 0;
    for (int k = 0; k < kCases; ++k) {
        SCOPED_TRACE("case " + std::to_string(k) + " of seed " + std::to_string(kSeed));
        std::vector<std::uint8_t> bytes = good;
        const int changes = static_cast<int>(pick(0, 3));
        for (int c = 0; c < changes; ++c) {
            if (pick(0, 2) == 0) {
                bytes[static_cast<std::size_t>(pick(0, 1353))] =
                    static_cast<std::uint8_t>(pick(0, 255));
            } else {
                const Field f = kFields[pick(0, std::size(kFields) - 1)];
                // A per-track field: any of its 64 entries.
                const std::size_t at =
                    f.offset + (f.offset >= 584 && f.offset < 1352
                                    ? static_cast<std::size_t>(pick(0, 63)) * f.width
                                    : 0);
                const std::int64_t v = pick(0, 3) == 0
                                           ? pick(std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max())
                                           : kInteresting[pick(0, std::size(kInteresting) - 1)];
                Put(bytes, at, v, f.width);
            }
        }
        // The length: as made, cut (inside the header too), part of a frame more, or sparse at
        // or past the format's limit.
        std::int64_t length = static_cast<std::int64_t>(bytes.size());
        switch (pick(0, 4)) {
        case 0:
            length = pick(0, length);
            break;
        case 1:
            length += pick(1, 5);
            break;
        case 2:
            length = kMaxRecordingFileBytes - pick(-8, 64);
            break;
        default:
            break;
        }
        if (length < static_cast<std::int64_t>(bytes.size()))
            bytes.resize(static_cast<std::size_t>(length));
        WriteBytes(song.path, bytes);
        std::filesystem::resize_file(song.path, static_cast<std::uintmax_t>(length));

        TestHost host;
        ZvWaveMultitrack e(&host);
        e.setRecordingFileName(song.path);
        int tracks = 0;
        if (!e.ValidateHeader(tracks)) {
            EXPECT_EQ(tracks, 0);
            EXPECT_FALSE(e.LastHeaderCheck().ok());
            EXPECT_FALSE(DescribeHeaderProblem(e.LastHeaderCheck()).empty());
            continue;
        }
        ++accepted;
        ASSERT_LE(length, kMaxRecordingFileBytes);
        ASSERT_TRUE(e.LoadWaveFileHeader());
        e.setTrackPlaybackSetting(1, true); // something to mix, whatever the header selects
        const std::int64_t frames =
            std::max<std::int64_t>((length - 3000) / (2LL * e.FrameSize()), 0);
        // A start anywhere: near the end (a long file is not read through), past it, or at the
        // last frame number a position holds.
        std::int64_t start = frames > 5000 ? frames - pick(0, 2000) : pick(1, 3100);
        if (pick(0, 5) == 0) start = std::numeric_limits<std::int32_t>::max() - pick(0, 50000);
        e.setPositioningOn(true);
        e.setPositionStartFrame(start);
        e.setPositionStopFrame(std::numeric_limits<std::int32_t>::max());
        const std::int64_t want = start <= frames ? frames - start + 1 : 0;
        const int channels = e.PlaybackMode();

        const std::string out = song.dir.file("mix.raw");
        std::filesystem::remove(out);
        e.Setup();
        e.Playing = true;
        const bool mixed = e.MixWave(out);
        EXPECT_EQ(mixed, want > 0) << (host.Messages().empty() ? "" : host.Messages().back());
        EXPECT_EQ(std::filesystem::exists(out), want > 0);
        if (mixed) {
            EXPECT_EQ(e.FramesMixed, want);
            EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(out)),
                      want * 2 * channels);
        }
        // Every fifth file it accepts also plays, in buffers of 0.1 s.
        if (accepted % 5 != 0) continue;
        e.setTimeSlice(0.1f);
        e.setNoOfBuffers(4);
        e.setBlockSize(2);
        e.Playing = true;
        e.Setup();
        EXPECT_EQ(e.PlayWave(), want > 0);
        EXPECT_EQ(e.FramesPlayed, want);
        EXPECT_TRUE(e.Stopped);
    }
    // The fuzz must reach the passes, not only the refusals.
    EXPECT_GT(accepted, kCases / 5);
}
