// latency: measures the round trip of the chosen devices with a cable from the output to the
// input, and stores it for that pair and rate, for overdubs to land in time.

#include "cli/ZvCli.h"
#include "cli/ZvCliPass.h"

#include "engine/ZvWaveMultitrack.h"
#include "startup/ZvRoundTripStore.h"
#include "startup/ZvSettings.h"
#include "storage/WaveFileHeader.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>

namespace zvcli {

namespace {

struct LatencyOptions {
    std::optional<int> rate;
    PassOptions pass;
};

int RunLatency(const LatencyOptions& o, Context& ctx) {
    ZvWaveMultitrack* running = nullptr;
    PassHost host(ctx.command, nullptr);
    host.setOnStop([&] {
        if (running) running->Playing = false;
    });
    ZvWaveMultitrack engine(&host);
    SelectAudio(o.pass.devices);
    ApplyPassOptions(o.pass, engine, host);
    // The rate of new recordings, unless another is asked for.
    const int rate = o.rate.value_or(StoredDefaultSampleRate());
    engine.setSampleRate(rate);

    engine.Playing = true;
    running = &engine;
    const ZvRoundTrip r = engine.MeasureRoundTrip();
    running = nullptr;
    engine.Playing = false;
    if (!r.Measured()) {
        // A device's failure has been told already.
        if (!r.Problem.empty()) throw Failure(r.Problem + " Nothing was stored.");
        throw Failure("the round trip could not be measured; nothing was stored.");
    }
    std::cout << r.ResultLine() << "\n" << r.CertaintyLine() << "\n";
    if (!SaveRoundTrip(engine.WaveInDeviceId(), engine.WaveOutDeviceId(), rate, r.Frames))
        throw Failure("the round trip could not be stored: the settings file (" +
                      SettingsFilePath() + ") cannot be written.");
    std::cout << "Stored for overdubs at " << rate << " Hz with these devices.\n";
    return kDone;
}

} // namespace

CommandRun DeclareLatency(CLI::App& cmd) {
    auto o = std::make_shared<LatencyOptions>();
    cmd.add_option("--rate", o->rate, "samples per second (default: the stored default)")
        ->check(CLI::Validator(
            [](std::string& v) -> std::string {
                const auto n = ParseWholeNumber(v);
                return n && IsAllowedSampleRate(*n) ? "" : "\"" + v + "\" is not a sample rate a "
                                                              "recording can have";
            },
            "HZ"));
    AddPassOptions(cmd, o->pass);
    return [o](Context& ctx) { return RunLatency(*o, ctx); };
}

} // namespace zvcli
