#include "engine/ZvLoudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

// The loudness range follows EBU Tech 3342 as revised in 2016: short-term loudness (3 s
// windows) taken at least ten times a second. libebur128's own range takes one a second, which
// leaves the range of a minute of music to where the seconds happen to fall; so the library
// gives the short-term values here, every 100 ms, and the range is worked out from them.
struct ZvLoudnessMeter::State {
    ebur128_state* st = nullptr;
    std::int64_t hopFrames = 0;     // 100 ms
    std::int64_t intoHop = 0;       // frames added since the last short-term value
    std::int64_t framesAdded = 0;
    std::vector<double> shortTerm; // LUFS, one every 100 ms once a whole window is in
    ~State() {
        if (st) ebur128_destroy(&st);
    }
};

ZvLoudnessMeter::ZvLoudnessMeter() = default;
ZvLoudnessMeter::~ZvLoudnessMeter() = default;

bool ZvLoudnessMeter::Start(int channels, int sampleRate) {
    state_.reset();
    failed_ = false;
    error_.clear();
    channels_ = channels;
    if (channels < 1 || channels > 2 || sampleRate <= 0) {
        error_ = "a loudness measurement takes one or two channels at a positive sample rate";
        failed_ = true;
        return false;
    }
    auto state = std::make_unique<State>();
    state->st = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate),
                             EBUR128_MODE_I | EBUR128_MODE_S | EBUR128_MODE_TRUE_PEAK);
    if (!state->st) {
        error_ = "the loudness measurement could not be started (out of memory)";
        failed_ = true;
        return false;
    }
    // The library's own length of 100 ms, so that the windows line up with its blocks.
    state->hopFrames = (sampleRate + 5) / 10;
    state_ = std::move(state);
    return true;
}

void ZvLoudnessMeter::Add(const std::int16_t* samples, std::int64_t frames) {
    if (!state_ || failed_ || frames <= 0) return;
    State& s = *state_;
    try {
        while (frames > 0) {
            const std::int64_t n = std::min(frames, s.hopFrames - s.intoHop);
            if (ebur128_add_frames_short(s.st, samples, static_cast<std::size_t>(n)) !=
                EBUR128_SUCCESS)
                throw std::bad_alloc();
            samples += n * channels_;
            frames -= n;
            s.intoHop += n;
            s.framesAdded += n;
            if (s.intoHop < s.hopFrames) break;
            s.intoHop = 0;
            double lufs = 0;
            if (s.framesAdded >= 30 * s.hopFrames &&
                ebur128_loudness_shortterm(s.st, &lufs) == EBUR128_SUCCESS)
                s.shortTerm.push_back(lufs);
        }
    } catch (const std::bad_alloc&) {
        error_ = "the loudness measurement failed (out of memory)";
        failed_ = true;
    }
}

namespace {

double Energy(double lufs) {
    return std::pow(10.0, (lufs + 0.691) / 10.0);
}
double Lufs(double energy) {
    return 10.0 * std::log10(energy) - 0.691;
}

// EBU Tech 3342: the spread between the 10th and the 95th percentile of the short-term values
// that pass the absolute gate (-70 LUFS) and the relative gate (20 LU below their mean).
double LoudnessRange(std::vector<double> values) {
    std::erase_if(values, [](double v) { return !(v >= -70.0); });
    if (values.empty()) return 0.0;
    double sum = 0;
    for (const double v : values) sum += Energy(v);
    const double gate = Lufs(sum / static_cast<double>(values.size())) - 20.0;
    std::erase_if(values, [gate](double v) { return v < gate; });
    if (values.size() < 2) return 0.0;
    std::sort(values.begin(), values.end());
    const auto at = [&](double fraction) {
        return values[static_cast<std::size_t>(
            std::lround(static_cast<double>(values.size() - 1) * fraction))];
    };
    return at(0.95) - at(0.10);
}

} // namespace

ZvLoudness ZvLoudnessMeter::Result() const {
    ZvLoudness r;
    if (!state_ || failed_) return r;
    double integrated = 0;
    if (ebur128_loudness_global(state_->st, &integrated) != EBUR128_SUCCESS) return r;
    double peak = 0;
    for (int c = 0; c < channels_; ++c) {
        double p = 0;
        if (ebur128_true_peak(state_->st, static_cast<unsigned>(c), &p) != EBUR128_SUCCESS)
            return r;
        if (p > peak) peak = p;
    }
    r.Measured = true;
    r.IntegratedLufs = std::isfinite(integrated) ? integrated : -INFINITY;
    r.RangeLu = LoudnessRange(state_->shortTerm);
    r.TruePeakDbtp = peak > 0 ? 20.0 * std::log10(peak) : -INFINITY;
    return r;
}

namespace {

std::string OneDecimal(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    // No "-0.0": a value that rounds to nothing has no sign.
    if (std::string(text) == "-0.0") return "0.0";
    return text;
}

} // namespace

std::string LoudnessText(const ZvLoudness& l) {
    if (!l.Measured) return {};
    std::string text = "Loudness: ";
    text += std::isfinite(l.IntegratedLufs) ? OneDecimal(l.IntegratedLufs) + " LUFS integrated"
                                            : std::string("below -70 LUFS integrated (silence)");
    text += ", " + OneDecimal(l.RangeLu) + " LU range, true peak ";
    text += std::isfinite(l.TruePeakDbtp) ? (l.TruePeakDbtp > 0 ? "+" : "") +
                                                OneDecimal(l.TruePeakDbtp) + " dBTP"
                                          : std::string("-inf dBTP");
    return text;
}

std::string ClippingText(const ZvLoudness& l) {
    if (!l.Clips()) return {};
    return "The mix clips: its true peak is " + OneDecimal(l.TruePeakDbtp) +
           " dB above full scale, so it will distort when played. Lower the faders and mix again.";
}
