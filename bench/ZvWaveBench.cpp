// Throughput of the mixing library's kernels, every variant, on the mixdown's block (4 tracks,
// 40000 frames), with memcpy of the same input bytes measured in the same run as the yardstick.
// Rates are bytes of input per second; after the usual table the program prints each one as a
// ratio to memcpy of the same number of bytes.
//
//   build/bin/zvwave_bench [--benchmark_repetitions=5 ...]

#include "zvwave/ZvWave.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The sizes below serve both as the bytes credited to each iteration and as the keys by which a
// kernel finds its memcpy rate. With 4 tracks and 40000 frames they come to 320000, 80000 and
// 160000 bytes.
constexpr int kTracks = 4;
constexpr int kFrames = 40000;
constexpr std::int64_t kFrameBytes = std::int64_t(kTracks) * kFrames * 2; // merge input
constexpr std::int64_t kMonoInputBytes = std::int64_t(kFrames) * 2;       // record copy input
constexpr std::int64_t kStereoInputBytes = std::int64_t(kFrames) * 4;

// Block's memory comes from aligned_alloc, so it has to go back through free; the default delete[]
// of a unique_ptr to an array would not match.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// A 64-byte aligned block of 16-bit words with deterministic, loud content.
std::unique_ptr<std::int16_t[], FreeDeleter> Block(std::size_t words) {
    // The size is rounded up to a whole number of 64-byte units, since aligned_alloc wants a
    // multiple of the alignment: 40 words are 80 bytes and become 128, while 160000 words are
    // 320000 bytes and stay as they are.
    const std::size_t bytes = (words * 2 + 63) / 64 * 64;
    std::unique_ptr<std::int16_t[], FreeDeleter> block(
        static_cast<std::int16_t*>(std::aligned_alloc(64, bytes)));
    // The seed is fixed, so every block starts with the same words and repeated runs work on equal
    // data.
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < words; ++i) {
        x = x * 1664525u + 1013904223u;
        // The upper half is taken because the low bits of a generator modulo 2^32 repeat after
        // short periods.
        block[i] = static_cast<std::int16_t>(x >> 16);
    }
    return block;
}

// One set of data for all kernels. The output has two words per frame, enough for the stereo
// merges; the mono merge is given a length of half that.
struct Buffers {
    std::unique_ptr<std::int16_t[], FreeDeleter> frames = Block(std::size_t(kTracks) * kFrames);
    std::unique_ptr<std::int16_t[], FreeDeleter> output = Block(2 * std::size_t(kFrames));
    std::unique_ptr<std::int16_t[], FreeDeleter> input = Block(2 * std::size_t(kFrames));
    // Fader 56 at centre with four tracks, every track mixed.
    std::int16_t left[kTracks] = {3199, 3199, 3199, 3199};
    std::int16_t right[kTracks] = {3199, 3199, 3199, 3199};
    // Each value is the sum of the left and right ones, 3199 + 3199.
    std::int16_t mono[kTracks] = {6398, 6398, 6398, 6398};
    std::int32_t flags[kTracks] = {-1, -1, -1, -1};
    // Nothing here clears the peaks between iterations or kernels.
    std::int32_t peaks[kTracks] = {};
};

// Built at the first call and kept to the end, so every kernel and variant works on the same
// memory. Copies take the frames as their destination, so later kernels may find other samples
// there than Block wrote.
Buffers& Shared() {
    static Buffers buffers;
    return buffers;
}

enum class Kernel {
    MergeStereo,
    MergeMono,
    MergeStereoPeak,
    MergeStereoThenPeakSamples,
    PeakSamples,
    CopyMono,
    CopyStereoToOneTrack,
    CopyStereoToTwoTracks,
};

// Bytes credited to one iteration. MergeStereoThenPeakSamples goes over its frames twice but
// counts them once, so its rate can be held directly against that of MergeStereoPeak, which does
// both jobs in one call.
std::int64_t InputBytes(Kernel k) {
    switch (k) {
    case Kernel::CopyMono:
        return kMonoInputBytes;
    case Kernel::CopyStereoToOneTrack:
    case Kernel::CopyStereoToTwoTracks:
        return kStereoInputBytes;
    default:
        return kFrameBytes;
    }
}

// One iteration's work. The lengths differ in unit: calls with a stereo side get 2 * kFrames,
// counting words, while the mono ones and PeakSamples get kFrames.
void Run(Kernel k, Buffers& b) {
    switch (k) {
    case Kernel::MergeStereo:
        MergeZvWaveTracksIntoStereo2(b.output.get(), b.frames.get(), 2 * kFrames, kTracks, b.left,
                                     b.right, b.flags, kTracks);
        break;
    case Kernel::MergeMono:
        MergeZvWaveTracksIntoMono(b.output.get(), b.frames.get(), kFrames, kTracks, b.mono, b.flags,
                                  kTracks);
        break;
    case Kernel::MergeStereoPeak:
        MergeZvWaveTracksIntoStereoPeak(b.output.get(), b.frames.get(), 2 * kFrames, kTracks,
                                        b.left, b.right, b.flags, kTracks, b.peaks);
        break;
    case Kernel::MergeStereoThenPeakSamples:
        MergeZvWaveTracksIntoStereo2(b.output.get(), b.frames.get(), 2 * kFrames, kTracks, b.left,
                                     b.right, b.flags, kTracks);
        PeakSamples(b.peaks, b.frames.get(), kFrames, kTracks, b.flags, kTracks, 16);
        break;
    case Kernel::PeakSamples:
        PeakSamples(b.peaks, b.frames.get(), kFrames, kTracks, b.flags, kTracks, 16);
        break;
    case Kernel::CopyMono:
        CopyFromMonoToZvWaveTrack(b.input.get(), b.frames.get(), kFrames, 2, kTracks);
        break;
    case Kernel::CopyStereoToOneTrack:
        CopyFromStereoToZvWaveTrack(b.input.get(), b.frames.get(), 2 * kFrames, 3, kTracks, 0);
        break;
    case Kernel::CopyStereoToTwoTracks:
        CopyFromStereoToZvWaveTracks(b.input.get(), b.frames.get(), 2 * kFrames, 1, 2, kTracks);
        break;
    }
}

void BM_Kernel(benchmark::State& state, Kernel k, const std::string& variant) {
    ::setenv("TAVELOLITE_ZVWAVE_KERNEL", variant.c_str(), 1);
    // The library's own answer is compared with the request, so a processor that lacks a variant
    // gives an error entry and not another variant's rate under the wrong name.
    if (variant != ZvWaveKernelName()) {
        state.SkipWithError("variant not available on this processor");
        return;
    }
    // Fetched before the loop, so that allocating and filling the blocks is not timed.
    Buffers& b = Shared();
    for (auto _ : state) {
        Run(k, b);
        // These three make the compiler assume the results are read, so that it cannot drop the
        // stores.
        benchmark::DoNotOptimize(b.output.get());
        benchmark::DoNotOptimize(b.frames.get());
        benchmark::ClobberMemory();
    }
    // Yields the bytes_per_second counter that RatioReporter reads.
    state.SetBytesProcessed(state.iterations() * InputBytes(k));
}

void BM_Memcpy(benchmark::State& state) {
    const std::int64_t bytes = state.range(0);
    // Block counts 16-bit words, hence half the bytes.
    auto from = Block(std::size_t(bytes) / 2);
    auto to = Block(std::size_t(bytes) / 2);
    for (auto _ : state) {
        std::memcpy(to.get(), from.get(), std::size_t(bytes));
        benchmark::DoNotOptimize(to.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// The console table, then every kernel's rate as a ratio to memcpy of its input's size.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Prints the usual table and keeps the rates for Finalize. Run means the reporter's result
    // type here, which hides the function of that name above.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // With repetitions only the median counts; without, the one run.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            // Single repetitions are passed over because their median arrives as an aggregate of
            // its own.
            if (run.run_type == Run::RT_Iteration && run.repetitions > 1) continue;
            const auto it = run.counters.find("bytes_per_second");
            if (it == run.counters.end()) continue;
            std::string name = run.run_name.function_name;
            // A memcpy run becomes "memcpy/320000"; the kernels have no arguments and keep names
            // such as "MergeMono/sse2".
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            rates_.push_back({name, it->second.value});
        }
    }
    // The ratios have to wait until here, because the memcpy runs are registered last and their
    // rates come after the kernels'.
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::map<std::int64_t, double> memcpyRate;
        // The 7 skips "memcpy/", so "memcpy/80000" is stored under 80000.
        for (const auto& [name, rate] : rates_)
            if (name.rfind("memcpy/", 0) == 0) memcpyRate[std::stoll(name.substr(7))] = rate;
        std::printf("\n%-44s %12s %10s\n", "kernel (bytes of input)", "GB/s", "x memcpy");
        for (const auto& [name, rate] : rates_) {
            if (name.rfind("memcpy/", 0) == 0) continue;
            const std::int64_t bytes = InputBytesOf(name);
            const auto m = memcpyRate.find(bytes);
            // A kernel whose memcpy size was not run, for instance because of a benchmark filter,
            // shows a ratio of 0.00.
            std::printf("%-44s %12.2f %10.2f\n",
                        (name + " (" + std::to_string(bytes) + ")").c_str(), rate / 1e9,
                        m == memcpyRate.end() ? 0.0 : rate / m->second);
        }
        for (const auto& [bytes, rate] : memcpyRate)
            std::printf("%-44s %12.2f %10.2f\n", ("memcpy (" + std::to_string(bytes) + ")").c_str(),
                        rate / 1e9, 1.0);
    }

private:
    // Recovers from the name what InputBytes gives for the enum value: "CopyMono/avx2" gives
    // 80000, "CopyStereoToOneTrack/scalar" 160000, a merge 320000. A kernel with another input
    // size has to be entered in both functions.
    static std::int64_t InputBytesOf(const std::string& name) {
        if (name.rfind("CopyMono", 0) == 0) return kMonoInputBytes;
        if (name.rfind("CopyStereo", 0) == 0) return kStereoInputBytes;
        return kFrameBytes;
    }
    std::vector<std::pair<std::string, double>> rates_;
};

} // namespace

int main(int argc, char** argv) {
    const struct {
        const char* name;
        Kernel kernel;
    } kernels[] = {
        {"MergeStereo", Kernel::MergeStereo},
        {"MergeMono", Kernel::MergeMono},
        {"MergeStereoPeak", Kernel::MergeStereoPeak},
        {"MergeStereoThenPeakSamples", Kernel::MergeStereoThenPeakSamples},
        {"PeakSamples", Kernel::PeakSamples},
        {"CopyMono", Kernel::CopyMono},
        {"CopyStereoToOneTrack", Kernel::CopyStereoToOneTrack},
        {"CopyStereoToTwoTracks", Kernel::CopyStereoToTwoTracks},
    };
    // Eight kernels in three variants make 24 benchmarks.
    for (const auto& k : kernels)
        for (const char* variant : {"scalar", "sse2", "avx2"})
            benchmark::RegisterBenchmark((std::string(k.name) + "/" + variant).c_str(), BM_Kernel,
                                         k.kernel, std::string(variant));
    // The arguments must cover the sizes InputBytesOf can return, or the lookup in Finalize finds
    // no yardstick.
    benchmark::RegisterBenchmark("memcpy", BM_Memcpy)
        ->Arg(kFrameBytes)
        ->Arg(kStereoInputBytes)
        ->Arg(kMonoInputBytes);

    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows, so whatever is left is a mistake and ends the
    // program before anything is timed.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
