// Every vector variant against the scalar reference, byte for byte: merges, peaks, record copies
// and CopyLongs, for frame sizes 1 to 4, every frame offset within a vector (the engine hands the
// library a logical buffer that starts inside a larger block), odd lengths and the lengths around
// each variant's step, every play-flag pattern, and gains at their extremes.

#include "ZvWaveTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using zvtest::FirstDifference;
using zvtest::ForcedKernel;
using zvtest::Rng;
using zvtest::Words;

namespace {

// Lengths in frames: empty, odd, and one either side of the 4-, 8- and 16-frame steps.
const int kLengths[] = {0, 1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 67, 130};
constexpr int kOffsets = 16; // frames; 16 one-track frames fill a 256-bit vector

struct GainSet {
    const char* name;
    std::array<std::int16_t, 4> left, right, mono;
};

const GainSet kGainSets[] = {
    // What the engine computes for fader 56 at centre with four tracks.
    {"engine centre", {3199, 3199, 3199, 3199}, {3199, 3199, 3199, 3199}, {6398, 6398, 6398, 6398}},
    // Fader 0, hard left and hard right, two or three tracks: the -1 of the silent side.
    {"engine hard pans",
     {16383, -1, 16383, -1},
     {-1, 16383, -1, 16383},
     {16382, 16382, 16382, 16382}},
    // Faders above 256 give negative gains.
    {"negative gains",
     {-1409, -705, -1, -2818},
     {-1409, -2113, -2817, 0},
     {-2818, -2818, -2818, -2818}},
    // The largest magnitudes; pairs of tracks whose gains add past 65535.
    {"extremes",
     {32767, -32768, -32767, 32767},
     {-32768, 32767, -32768, -32767},
     {32767, 32767, -32768, 32767}},
    // Both pmaddwd words -32768: the one pair product that does not fit 32 bits.
    {"all -32768",
     {-32768, -32768, -32768, -32768},
     {-32768, -32768, -32768, -32768},
     {-32768, -32768, -32768, -32768}},
    {"mixed", {12345, -23456, 30000, -5}, {-7, 29999, -12000, 16384}, {-30001, 4, 32000, -16385}},
};

enum class Data { Random, AllMinimum, AllMaximum };

std::vector<std::int32_t> FlagsFor(unsigned pattern, int tracks) {
    std::vector<std::int32_t> flags(tracks);
    for (int t = 0; t < tracks; ++t) flags[t] = (pattern >> t) & 1 ? -1 : 0;
    return flags;
}

// What one variant produced for one case.
struct MergeResult {
    std::vector<std::int16_t> mono, stereo, stereoPeak;
    std::vector<std::int32_t> peaksOfMerge, peaks;
    std::int32_t results[4] = {};
};

MergeResult RunMerges(const Words& frames, int frameSize, int nFrames, int offset,
                      const GainSet& gains, const std::vector<std::int32_t>& flags, Rng seed) {
    MergeResult r;
    Words in = frames;
    // The stereo calls get one output sample more than whole frames need: it must stay as it is.
    const Words monoBefore(nFrames, offset, seed);
    const Words stereoBefore(2 * nFrames + 1, 2 * offset, seed);
    Words mono = monoBefore;
    Words stereo = stereoBefore;
    Words stereoPeak = stereo;
    // Peak arrays one entry longer than the tracks, to see that nothing past them is written.
    r.peaksOfMerge.assign(frameSize + 1, -7);
    r.peaks.assign(frameSize + 1, -7);
    r.results[0] = MergeZvWaveTracksIntoMono(mono.data(), in.data(), nFrames, frameSize,
                                             gains.mono.data(), flags.data(), frameSize);
    r.results[1] = MergeZvWaveTracksIntoStereo2(stereo.data(), in.data(), 2 * nFrames + 1,
                                                frameSize, gains.left.data(), gains.right.data(),
                                                flags.data(), frameSize);
    r.results[2] = MergeZvWaveTracksIntoStereoPeak(stereoPeak.data(), in.data(), 2 * nFrames + 1,
                                                   frameSize, gains.left.data(), gains.right.data(),
                                                   flags.data(), frameSize, r.peaksOfMerge.data());
    r.results[3] =
        PeakSamples(r.peaks.data(), in.data(), nFrames, frameSize, flags.data(), frameSize, 16);
    r.mono = mono.all();
    r.stereo = stereo.all();
    r.stereoPeak = stereoPeak.all();
    EXPECT_EQ(FirstDifference(in.all(), frames.all()), -1) << "a merge wrote into its input";
    EXPECT_TRUE(mono.GuardsIntact(monoBefore));
    EXPECT_TRUE(stereo.GuardsIntact(stereoBefore));
    EXPECT_TRUE(stereoPeak.GuardsIntact(stereoBefore));
    EXPECT_EQ(stereo.at(2 * nFrames), stereoBefore.at(2 * nFrames));
    EXPECT_EQ(stereoPeak.at(2 * nFrames), stereoBefore.at(2 * nFrames));
    return r;
}

} // namespace

TEST(ZvWaveExactness, MergesAndPeaksOfEveryVariantEqualTheReference) {
    const auto variants = zvtest::Variants();
    Rng rng(20240611);
    for (int frameSize = 1; frameSize <= 4; ++frameSize) {
        for (int offset = 0; offset < kOffsets; ++offset) {
            for (int nFrames : kLengths) {
                for (Data data : {Data::Random, Data::AllMinimum, Data::AllMaximum}) {
                    // Frames all alike look the same at every offset; two offsets are enough.
                    if (data != Data::Random && offset > 1) continue;
                    Words frames(static_cast<std::size_t>(nFrames) * frameSize,
                                 static_cast<std::size_t>(offset) * frameSize, rng);
                    if (data != Data::Random)
                        for (std::size_t i = 0; i < frames.size(); ++i)
                            frames[i] = data == Data::AllMinimum ? -32768 : 32767;
                    for (unsigned pattern = 0; pattern < (1u << frameSize); ++pattern) {
                        const auto flags = FlagsFor(pattern, frameSize);
                        for (const GainSet& gains : kGainSets) {
                            const Rng seed(rng.Next());
                            auto describe = [&](const std::string& variant) {
                                std::ostringstream s;
                                s << variant << ": frame size " << frameSize << ", offset "
                                  << offset << ", " << nFrames << " frames, data "
                                  << static_cast<int>(data) << ", flags " << pattern << ", gains '"
                                  << gains.name << "'";
                                return s.str();
                            };
                            MergeResult ref;
                            {
                                ForcedKernel k("scalar");
                                ref = RunMerges(frames, frameSize, nFrames, offset, gains, flags,
                                                seed);
                            }
                            // The fused merge must mix exactly like the plain one and measure
                            // exactly what PeakSamples measures.
                            ASSERT_EQ(FirstDifference(ref.stereoPeak, ref.stereo), -1)
                                << describe("scalar");
                            ASSERT_EQ(ref.peaksOfMerge, ref.peaks) << describe("scalar");
                            ASSERT_EQ(ref.peaks.back(), -7) << describe("scalar");
                            for (const auto& variant : variants) {
                                if (variant == "scalar") continue;
                                ForcedKernel k(variant);
                                const MergeResult got = RunMerges(frames, frameSize, nFrames,
                                                                  offset, gains, flags, seed);
                                ASSERT_EQ(FirstDifference(got.mono, ref.mono), -1)
                                    << "mono, " << describe(variant);
                                ASSERT_EQ(FirstDifference(got.stereo, ref.stereo), -1)
                                    << "stereo, " << describe(variant);
                                ASSERT_EQ(FirstDifference(got.stereoPeak, ref.stereoPeak), -1)
                                    << "stereo with peaks, " << describe(variant);
                                ASSERT_EQ(got.peaksOfMerge, ref.peaksOfMerge)
                                    << "peaks of the merge, " << describe(variant);
                                ASSERT_EQ(got.peaks, ref.peaks)
                                    << "PeakSamples, " << describe(variant);
                                for (int i = 0; i < 4; ++i)
                                    ASSERT_EQ(got.results[i], ref.results[i]) << describe(variant);
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(ZvWaveExactness, RecordCopiesOfEveryVariantEqualTheReference) {
    const auto variants = zvtest::Variants();
    Rng rng(77);
    // One call of each kind per (frame size, offset, length): the mono copy to a track, one
    // stereo channel to a track, and both channels to a pair of tracks (equal tracks included).
    struct Call {
        int kind, a, b;
    };
    for (int frameSize = 1; frameSize <= 4; ++frameSize) {
        std::vector<Call> calls;
        for (int a = 1; a <= frameSize; ++a) {
            calls.push_back({0, a, 0});
            calls.push_back({1, a, 0});
            calls.push_back({1, a, 1});
            for (int b = 1; b <= frameSize; ++b) calls.push_back({2, a, b});
        }
        for (int offset = 0; offset < kOffsets; ++offset) {
            for (int nFrames : kLengths) {
                const std::size_t words = static_cast<std::size_t>(nFrames) * frameSize;
                const std::size_t at = static_cast<std::size_t>(offset) * frameSize;
                Words input(2 * static_cast<std::size_t>(nFrames) + 1, offset, rng);
                for (const Call& c : calls) {
                    const Words original(words, at, rng);
                    auto run = [&](const std::string& variant) {
                        ForcedKernel k(variant);
                        Words frames = original;
                        std::int32_t result = 0;
                        if (c.kind == 0)
                            result = CopyFromMonoToZvWaveTrack(input.data(), frames.data(), nFrames,
                                                               c.a, frameSize);
                        else if (c.kind == 1)
                            result = CopyFromStereoToZvWaveTrack(
                                input.data(), frames.data(), 2 * nFrames + 1, c.a, frameSize, c.b);
                        else
                            result = CopyFromStereoToZvWaveTracks(
                                input.data(), frames.data(), 2 * nFrames + 1, c.a, c.b, frameSize);
                        EXPECT_EQ(result, nFrames);
                        EXPECT_TRUE(frames.GuardsIntact(original)) << variant;
                        return frames.all();
                    };
                    const auto ref = run("scalar");
                    for (const auto& variant : variants) {
                        if (variant == "scalar") continue;
                        ASSERT_EQ(FirstDifference(run(variant), ref), -1)
                            << variant << ": copy kind " << c.kind << " (" << c.a << ", " << c.b
                            << "), frame size " << frameSize << ", offset " << offset << ", "
                            << nFrames << " frames";
                    }
                }
            }
        }
    }
}

TEST(ZvWaveExactness, CopyLongsOfEveryVariantEqualsTheReference) {
    const auto variants = zvtest::Variants();
    Rng rng(5);
    for (int offset = 0; offset < 8; offset += 2) { // words stay 4-byte aligned
        for (int count : {0, 1, 3, 7, 8, 9, 31, 64, 65, 1001}) {
            const Words source(2 * static_cast<std::size_t>(count), offset, rng);
            const Words target(2 * static_cast<std::size_t>(count), 0, rng);
            std::vector<std::int16_t> ref;
            for (const auto& variant : variants) {
                ForcedKernel k(variant);
                Words from = source;
                Words to = target;
                ASSERT_EQ(CopyLongs(from.data(), to.data(), count), count);
                EXPECT_TRUE(to.GuardsIntact(target));
                if (variant == "scalar") {
                    for (int i = 0; i < 2 * count; ++i) ASSERT_EQ(to[i], from[i]);
                    ref = to.all();
                } else {
                    ASSERT_EQ(FirstDifference(to.all(), ref), -1) << variant << ", " << count;
                }
            }
        }
    }
}

// The mixdown's block, once per variant: long loops, every step taken many times over.
TEST(ZvWaveExactness, AWholeMixdownBlockOfFourTracksEqualsTheReference) {
    const auto variants = zvtest::Variants();
    Rng rng(40000);
    constexpr int kFrames = 40000;
    const Words frames(4 * kFrames, 0, rng);
    const GainSet& gains = kGainSets[0];
    const std::vector<std::int32_t> flags{-1, -1, 0, -1};
    MergeResult ref;
    {
        ForcedKernel k("scalar");
        ref = RunMerges(frames, 4, kFrames, 0, gains, flags, Rng(1));
    }
    for (const auto& variant : variants) {
        ForcedKernel k(variant);
        const MergeResult got = RunMerges(frames, 4, kFrames, 0, gains, flags, Rng(1));
        EXPECT_EQ(FirstDifference(got.mono, ref.mono), -1) << variant;
        EXPECT_EQ(FirstDifference(got.stereo, ref.stereo), -1) << variant;
        EXPECT_EQ(got.peaks, ref.peaks) << variant;
    }
}
