// A playback or an overdub in real time on the virtual devices, as the window runs them: the
// meters driven, nothing printed. For timing whole processes (bench/passes.sh), not a test.
//
//   pass_bench play|overdub FILE SECONDS [TIME_SLICE BUFFERS BLOCK_SIZE] [fast] [buffered]
//              [nojournal]
//
// The buffer settings default to the window's first-run settings (2 s, 8 buffers, blocks of 2);
// "fast" turns on the cheaper meters, "buffered" writes without write-through (the Options'
// "Windows file buffering"), "nojournal" keeps no undo journal (to measure what it costs). The
// overdub writes into the record tracks of FILE.

#include "audio/ZvWaveAudio.h"
#include "engine/ZvWaveMultitrack.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Meter : ZvMeterDisplay {
    int value = 0;
    void setValue(int v) override { value = v; }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(
            stderr,
            "usage: pass_bench play|overdub FILE SECONDS [TIME_SLICE BUFFERS BLOCK_SIZE] [fast] "
            "[buffered] [nojournal]\n");
        return 2;
    }
    const std::string what = argv[1];
    const double seconds = std::atof(argv[3]);
    std::string why;
    if (!zvaudio::SelectBackend("virtual", &why)) {
        std::fprintf(stderr, "pass_bench: %s\n", why.c_str());
        return 1;
    }
    ZvNullHost host(true);
    ZvWaveMultitrack engine(&host);
    engine.setRecordingFileName(argv[2]);
    int tracks = 0;
    if (!engine.ValidateHeader(tracks) || !engine.LoadWaveFileHeader()) {
        std::fprintf(stderr, "pass_bench: %s is not a recording\n", argv[2]);
        return 1;
    }
    std::vector<std::string> numbers;
    bool fast = false, buffered = false, journal = true;
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "fast")
            fast = true;
        else if (a == "buffered")
            buffered = true;
        else if (a == "nojournal")
            journal = false;
        else
            numbers.push_back(a);
    }
    engine.setTimeSlice(numbers.size() == 3 ? std::strtof(numbers[0].c_str(), nullptr) : 2.0f);
    engine.setNoOfBuffers(numbers.size() == 3 ? std::atoi(numbers[1].c_str()) : 8);
    engine.setBlockSize(numbers.size() == 3 ? std::atoi(numbers[2].c_str()) : 2);
    engine.setFastMeters(fast);
    engine.setWindowsFileBuffering(buffered);
    engine.KeepUndoJournal = journal;

    std::vector<Meter> meters(static_cast<std::size_t>(engine.NoOfTracks()));
    ZvMeterCollection collection;
    for (Meter& m : meters) collection.meters.push_back(&m);
    engine.oChannelMeter = &collection;
    engine.PlaybackMeters = true;
    engine.setPositioningOn(true);
    engine.setPositionStartFrame(1);
    engine.setPositionStopFrame(1 + static_cast<std::int64_t>(seconds * engine.SampleRate()));
    engine.Playing = true;
    engine.Recording = what == "overdub";
    engine.Setup();
    const bool ok = what == "overdub" ? engine.EditWave() : engine.PlayWave();
    return ok && !engine.LastPassDevices().Lost() ? 0 : 1;
}
