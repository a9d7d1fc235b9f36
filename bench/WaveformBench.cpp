// What moving the waveform window's scroll bar costs on a 10-minute 4-track recording at
// 44100 samples per second (212 MB): one screen read from the file and drawn, at positions
// spread over the recording, for three graph widths; beside it the same reads alone (a pread
// of one screen), so that read and drawing can be told apart. "cold" drops the file's pages
// from the system's cache before every screen (as the first look at a part of a long
// recording is); "warm" reads what the cache already holds.
//
//   build/bin/waveform_bench [--benchmark_repetitions=3 ...]
//
// The recording is written once to a temporary folder (TMPDIR) and removed at the end.

#include "engine/ZvWaveMultitrack.h"
#include "ui/dialogs/fWaveform.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTracks = 4;
constexpr int kRate = 44100;
constexpr std::int64_t kFrames = 10LL * 60 * kRate;
constexpr std::int64_t kScreenBytes = std::int64_t(fWaveform::kFramesPerScreen) * kTracks * 2;

std::string g_path;

// Noise with a slow swell, so the polylines cross the whole band as real takes do.
void WriteRecording(const std::string& path) {
    ZvNullHost host;
    ZvWaveMultitrack engine(&host);
    engine.setRecordingFileName(path);
    engine.setNoOfTracks(kTracks);
    engine.setSampleRate(kRate);
    if (!engine.CreateFile()) {
        std::fprintf(stderr, "cannot create %s\n", path.c_str());
        std::exit(1);
    }
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(std::string(3000 - 1354, '\0').data(), 3000 - 1354);
    std::vector<std::int16_t> block(static_cast<std::size_t>(kRate) * kTracks);
    std::uint32_t x = 12345;
    for (std::int64_t second = 0; second < kFrames / kRate; ++second) {
        const int swell = 4000 + static_cast<int>((second * 7919) % 28000);
        for (auto& s : block) {
            x = x * 1664525u + 1013904223u;
            s = static_cast<std::int16_t>(static_cast<int>(x >> 16) % (swell + 1) - swell / 2);
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size() * 2));
    }
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

void DropFromCache(int fd) {
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

// Scroll positions spread over the recording, never the same twice in a row.
int NextPosition(int i) {
    return 1 + (i * 379) % 1000;
}

void ScrollAndDraw(benchmark::State& state, bool cold) {
    ZvNullHost host;
    ZvWaveMultitrack engine(&host);
    engine.setRecordingFileName(g_path);
    int tracks = 0;
    if (!engine.ValidateHeader(tracks)) {
        state.SkipWithError("not a recording");
        return;
    }
    engine.LoadWaveFileHeader();
    fWaveform w(engine);
    const QSize size(static_cast<int>(state.range(0)) + 20, 300);
    w.resize(size);
    QResizeEvent e(size, QSize());
    QCoreApplication::sendEvent(&w, &e);
    const int fd = ::open(g_path.c_str(), O_RDONLY);
    int i = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            DropFromCache(fd);
            state.ResumeTiming();
        }
        w.Position()->setValue(NextPosition(++i));
        benchmark::DoNotOptimize(w.GraphImage().constBits());
    }
    ::close(fd);
    state.counters["frames/column"] = w.FramesPerColumn();
    state.SetBytesProcessed(state.iterations() * kScreenBytes);
}

void ReadOnly(benchmark::State& state, bool cold) {
    const int fd = ::open(g_path.c_str(), O_RDONLY);
    std::vector<char> buffer(static_cast<std::size_t>(kScreenBytes));
    int i = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            DropFromCache(fd);
            state.ResumeTiming();
        }
        const std::int64_t frame = 1 + NextPosition(++i) * (kFrames / 1000);
        const off_t at = 3000 + (frame - 1) * kTracks * 2;
        benchmark::DoNotOptimize(::pread(fd, buffer.data(), buffer.size(), at));
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * kScreenBytes);
}

void BM_ScreenWarm(benchmark::State& state) {
    ScrollAndDraw(state, false);
}
void BM_ScreenCold(benchmark::State& state) {
    ScrollAndDraw(state, true);
}
void BM_ReadWarm(benchmark::State& state) {
    ReadOnly(state, false);
}
void BM_ReadCold(benchmark::State& state) {
    ReadOnly(state, true);
}

BENCHMARK(BM_ScreenWarm)->Arg(300)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenCold)->Arg(300)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCold)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_path = (dir.path() + QStringLiteral("/ten-minutes.zvw")).toStdString();
    WriteRecording(g_path);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
