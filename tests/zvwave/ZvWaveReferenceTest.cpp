// Vectors worked out by hand that pin the arithmetic itself (the exactness test only says that the
// variants agree with the reference). Every case runs on every variant. The gains are the
// engine's: left = (g x (32 - pan) - 1) \ d, right = (g x (32 + pan) - 1) \ d, mono = left +
// right, g = 256 - volume, d = max(1, tracks \ 2).

#include "ZvWaveTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using zvtest::ForcedKernel;

namespace {

struct MixCase {
    const char* name;
    int tracks;
    std::vector<std::int16_t> frame; // one frame; the case repeats it
    std::array<std::int16_t, 4> left, right, mono;
    std::vector<std::int32_t> flags;
    std::int16_t expectLeft, expectRight, expectMono;
    std::vector<std::int32_t> expectPeaks;
};

const MixCase kMixCases[] = {
    // Volume 0, pan 0, four tracks: d = 2, left = right = (256 x 32 - 1) \ 2 = 4095, mono 8190.
    // 32767 x 4095 = 134180865 = 8189 x 16384 + 12289 -> 8189;
    // 32767 x 8190 = 268361730 = 8189 x 32768 + 24578 -> 8189.
    {"full scale at fader 0, centre",
     4,
     {32767, 0, 0, 0},
     {4095, 4095, 4095, 4095},
     {4095, 4095, 4095, 4095},
     {8190, 8190, 8190, 8190},
     {-1, -1, -1, -1},
     8189,
     8189,
     8189,
     {32767, 0, 0, 0}},
    // The same at negative full scale: -32768 x 4095 = -8190 x 16384 exactly; the peak of
    // -32768 is 32767.
    {"negative full scale at fader 0, centre",
     4,
     {-32768, 0, 0, 0},
     {4095, 4095, 4095, 4095},
     {4095, 4095, 4095, 4095},
     {8190, 8190, 8190, 8190},
     {-1, -1, -1, -1},
     -8190,
     -8190,
     -8190,
     {32767, 0, 0, 0}},
    // Volume 0, pan -32, two tracks: d = 1, left = 256 x 64 - 1 = 16383, right = -1, mono 16382.
    // 32767 x 16383 = 536821761 = 32765 x 16384 + 1 -> 32765; 32767 x -1 = -32767, floor of
    // -32767 / 16384 = -2; 32767 x 16382 = 536788994 = 16381 x 32768 + 28286 -> 16381.
    {"hard left",
     2,
     {32767, 0},
     {16383, 16383, 0, 0},
     {-1, -1, 0, 0},
     {16382, 16382, 0, 0},
     {-1, -1},
     32765,
     -2,
     16381,
     {32767, 0}},
    // Track 2 is not flagged: its full-scale sample adds nothing and its peak is 0.
    // 1000 x 8191 = 8191000 = 499 x 16384 + 15384 -> 499; 1000 x 16382 >> 15 = 499.
    {"a track not flagged",
     2,
     {1000, 32767},
     {8191, 8191, 0, 0},
     {8191, 8191, 0, 0},
     {16382, 16382, 0, 0},
     {-1, 0},
     499,
     499,
     499,
     {1000, 0}},
    // Four tracks at -32768 with gain 32767: 4 x -1073709056 = -4294836224, >> 14 = -262136,
    // saturated to -32768; the right side with gain -32768 gives +262144 -> 32767.
    {"a saturating sum",
     4,
     {-32768, -32768, -32768, -32768},
     {32767, 32767, 32767, 32767},
     {-32768, -32768, -32768, -32768},
     {32767, 32767, 32767, 32767},
     {-1, -1, -1, -1},
     -32768,
     32767,
     -32768,
     {32767, 32767, 32767, 32767}},
    // Three tracks at 32767 with mono gain 32767 sum to 3220979187, more than 32 bits hold: a
    // 32-bit sum would wrap negative. Exact: >> 15 = 98298, saturated to 32767.
    {"a mono sum past 32 bits",
     3,
     {32767, 32767, 32767},
     {0, 0, 0, 0},
     {0, 0, 0, 0},
     {32767, 32767, 32767, 0},
     {-1, -1, -1},
     0,
     0,
     32767,
     {32767, 32767, 32767}},
    // Volume 300 (g = -44), pan 0, two tracks: left = right = (-44 x 32 - 1) \ 1 = -1409, mono
    // -2818. 20000 x -1409 = -28180000, floor of / 16384 = -1720 (-1720 x 16384 = -28180480);
    // 20000 x -2818 >> 15 = -1720 likewise.
    {"a negative gain",
     2,
     {20000, 0},
     {-1409, -1409, 0, 0},
     {-1409, -1409, 0, 0},
     {-2818, -2818, 0, 0},
     {-1, -1},
     -1720,
     -1720,
     -1720,
     {20000, 0}},
};

constexpr int kRepeat = 37; // frames: several whole vector steps and a ragged end

} // namespace

TEST(ZvWaveReference, HandComputedMixesAndPeaks) {
    for (const auto& variant : zvtest::Variants()) {
        ForcedKernel k(variant);
        for (const MixCase& c : kMixCases) {
            SCOPED_TRACE(variant + ": " + c.name);
            std::vector<std::int16_t> frames;
            for (int f = 0; f < kRepeat; ++f)
                frames.insert(frames.end(), c.frame.begin(), c.frame.end());
            std::vector<std::int16_t> mono(kRepeat), stereo(2 * kRepeat), fused(2 * kRepeat);
            std::vector<std::int32_t> peaks(c.tracks, -1), fusedPeaks(c.tracks, -1);
            ASSERT_EQ(MergeZvWaveTracksIntoMono(mono.data(), frames.data(), kRepeat, c.tracks,
                                                c.mono.data(), c.flags.data(), c.tracks),
                      kRepeat);
            ASSERT_EQ(MergeZvWaveTracksIntoStereo2(stereo.data(), frames.data(), 2 * kRepeat,
                                                   c.tracks, c.left.data(), c.right.data(),
                                                   c.flags.data(), c.tracks),
                      kRepeat);
            MergeZvWaveTracksIntoStereoPeak(fused.data(), frames.data(), 2 * kRepeat, c.tracks,
                                            c.left.data(), c.right.data(), c.flags.data(), c.tracks,
                                            fusedPeaks.data());
            PeakSamples(peaks.data(), frames.data(), kRepeat, c.tracks, c.flags.data(), c.tracks,
                        16);
            for (int f = 0; f < kRepeat; ++f) {
                ASSERT_EQ(mono[f], c.expectMono) << "frame " << f;
                ASSERT_EQ(stereo[2 * f], c.expectLeft) << "frame " << f;
                ASSERT_EQ(stereo[2 * f + 1], c.expectRight) << "frame " << f;
            }
            EXPECT_EQ(fused, stereo);
            EXPECT_EQ(peaks, c.expectPeaks);
            EXPECT_EQ(fusedPeaks, c.expectPeaks);
        }
    }
}

// A peak is the largest magnitude anywhere in the frames, not only in the first or last vector.
TEST(ZvWaveReference, PeaksFindTheLoudestFrameWherever) {
    for (const auto& variant : zvtest::Variants()) {
        ForcedKernel k(variant);
        for (int tracks = 1; tracks <= 4; ++tracks) {
            for (int where : {0, 5, 16, 33, 70}) {
                std::vector<std::int16_t> frames(71 * tracks, 3);
                for (int t = 0; t < tracks; ++t) frames[where * tracks + t] = -1000 - t;
                const std::vector<std::int32_t> flags(tracks, -1);
                std::vector<std::int32_t> peaks(tracks);
                PeakSamples(peaks.data(), frames.data(), 71, tracks, flags.data(), tracks, 16);
                for (int t = 0; t < tracks; ++t)
                    EXPECT_EQ(peaks[t], 1000 + t)
                        << variant << " tracks " << tracks << " at " << where;
            }
        }
    }
}

TEST(ZvWaveReference, RecordCopiesPlaceSamplesInTheirTracks) {
    for (const auto& variant : zvtest::Variants()) {
        ForcedKernel k(variant);
        constexpr int kFrames = 21;
        std::vector<std::int16_t> stereoIn(2 * kFrames), monoIn(kFrames);
        for (int f = 0; f < kFrames; ++f) {
            monoIn[f] = static_cast<std::int16_t>(100 + f);
            stereoIn[2 * f] = static_cast<std::int16_t>(-f - 1);       // left
            stereoIn[2 * f + 1] = static_cast<std::int16_t>(f + 1000); // right
        }
        // Four tracks holding 7 everywhere; each copy must change only its own tracks.
        auto check = [&](const std::vector<std::int16_t>& frames, int track, auto expect) {
            for (int f = 0; f < kFrames; ++f)
                for (int t = 1; t <= 4; ++t)
                    ASSERT_EQ(frames[f * 4 + t - 1], t == track ? expect(f) : 7)
                        << variant << " frame " << f << " track " << t;
        };
        std::vector<std::int16_t> frames(4 * kFrames, 7);
        ASSERT_EQ(CopyFromMonoToZvWaveTrack(monoIn.data(), frames.data(), kFrames, 3, 4), kFrames);
        check(frames, 3, [&](int f) { return monoIn[f]; });

        frames.assign(4 * kFrames, 7);
        CopyFromStereoToZvWaveTrack(stereoIn.data(), frames.data(), 2 * kFrames, 2, 4, 0);
        check(frames, 2, [&](int f) { return stereoIn[2 * f]; });

        frames.assign(4 * kFrames, 7);
        CopyFromStereoToZvWaveTrack(stereoIn.data(), frames.data(), 2 * kFrames, 4, 4, 1);
        check(frames, 4, [&](int f) { return stereoIn[2 * f + 1]; });

        frames.assign(4 * kFrames, 7);
        CopyFromStereoToZvWaveTracks(stereoIn.data(), frames.data(), 2 * kFrames, 4, 1, 4);
        for (int f = 0; f < kFrames; ++f) {
            ASSERT_EQ(frames[f * 4 + 3], stereoIn[2 * f]) << variant;
            ASSERT_EQ(frames[f * 4 + 0], stereoIn[2 * f + 1]) << variant;
            ASSERT_EQ(frames[f * 4 + 1], 7);
            ASSERT_EQ(frames[f * 4 + 2], 7);
        }
    }
}

// Calls that would write or read outside the caller's buffers are refused and change nothing.
TEST(ZvWaveReference, CallsThatCannotBeHonouredChangeNothing) {
    std::vector<std::int16_t> in(64, 5), frames(64, 9);
    std::vector<std::int16_t> out(64, 9);
    const std::vector<std::int16_t> adjust(4, 1000);
    const std::vector<std::int32_t> flags(4, -1);
    std::vector<std::int32_t> peaks(4, 9);
    struct Refused {
        const char* name;
        std::int32_t result;
    };
    const Refused refused[] = {
        {"track 0", CopyFromMonoToZvWaveTrack(in.data(), frames.data(), 8, 0, 4)},
        {"track past the frame", CopyFromMonoToZvWaveTrack(in.data(), frames.data(), 8, 5, 4)},
        {"frame size 0", CopyFromMonoToZvWaveTrack(in.data(), frames.data(), 8, 1, 0)},
        {"frame size 65", CopyFromMonoToZvWaveTrack(in.data(), frames.data(), 8, 1, 65)},
        {"negative count", CopyFromMonoToZvWaveTrack(in.data(), frames.data(), -2, 1, 4)},
        {"null frames", CopyFromMonoToZvWaveTrack(in.data(), nullptr, 8, 1, 4)},
        {"channel 2", CopyFromStereoToZvWaveTrack(in.data(), frames.data(), 8, 1, 4, 2)},
        {"second track past the frame",
         CopyFromStereoToZvWaveTracks(in.data(), frames.data(), 8, 1, 5, 4)},
        {"mono merge, null flags",
         MergeZvWaveTracksIntoMono(out.data(), frames.data(), 8, 4, adjust.data(), nullptr, 4)},
        {"stereo merge, negative count",
         MergeZvWaveTracksIntoStereo2(out.data(), frames.data(), -8, 4, adjust.data(),
                                      adjust.data(), flags.data(), 4)},
        {"stereo peak merge, null peaks",
         MergeZvWaveTracksIntoStereoPeak(out.data(), frames.data(), 8, 4, adjust.data(),
                                         adjust.data(), flags.data(), 4, nullptr)},
        {"peaks, frame size 0",
         PeakSamples(peaks.data(), frames.data(), 8, 0, flags.data(), 4, 16)},
        {"negative word count", CopyLongs(in.data(), out.data(), -1)},
    };
    for (const Refused& r : refused) EXPECT_EQ(r.result, -1) << r.name;
    EXPECT_EQ(frames, std::vector<std::int16_t>(64, 9));
    EXPECT_EQ(out, std::vector<std::int16_t>(64, 9));
    EXPECT_EQ(peaks, std::vector<std::int32_t>(4, 9));
}

// The engine's NoOfTracks and FrameSize agree; if they did not, tracks the frames do not hold are
// left out rather than read from the next frame (or past the buffer's end).
TEST(ZvWaveReference, TracksBeyondTheFrameAreLeftOut) {
    const std::vector<std::int16_t> frames{100, 200, 300, 400}; // two frames of two tracks
    const std::vector<std::int16_t> adjust(4, 16384);           // x 1 after >> 14
    const std::vector<std::int32_t> flags(4, -1);
    std::vector<std::int16_t> out(4);
    ASSERT_EQ(MergeZvWaveTracksIntoStereo2(out.data(), frames.data(), 4, 2, adjust.data(),
                                           adjust.data(), flags.data(), 4),
              2);
    EXPECT_EQ(out, (std::vector<std::int16_t>{300, 300, 700, 700}));
}
