#pragma once

// The loudness of a mix as a musician checks it before sharing it (EBU R128): the integrated
// loudness, the loudness range and the true peak, measured with libebur128 while the mix is
// written.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

struct ZvLoudness {
    bool Measured = false;
    // LUFS; -infinity when nothing was loud enough to measure (below the -70 LUFS gate).
    double IntegratedLufs = -INFINITY;
    double RangeLu = 0.0;
    // The highest of the channels' true peaks, dB relative to full scale; -infinity for silence.
    double TruePeakDbtp = -INFINITY;
    // A true peak above full scale: played or converted, the mix distorts.
    bool Clips() const { return Measured && TruePeakDbtp > 0.0; }
};

// "Loudness: -16.2 LUFS integrated, 5.1 LU range, true peak -0.8 dBTP"; empty when nothing was
// measured.
std::string LoudnessText(const ZvLoudness& loudness);
// The sentence that says the mix clips, or empty when it does not.
std::string ClippingText(const ZvLoudness& loudness);

// Measures interleaved 16-bit frames as they pass, in one or two channels.
class ZvLoudnessMeter {
public:
    // False (and Error() says why) when the measurement cannot be made; the mix goes on without.
    bool Start(int channels, int sampleRate);
    void Add(const std::int16_t* samples, std::int64_t frames);
    // What was measured over every frame added since Start.
    ZvLoudness Result() const;
    const std::string& Error() const { return error_; }

    ZvLoudnessMeter();
    ~ZvLoudnessMeter();
    ZvLoudnessMeter(const ZvLoudnessMeter&) = delete;
    ZvLoudnessMeter& operator=(const ZvLoudnessMeter&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
    int channels_ = 0;
    bool failed_ = false;
    std::string error_;
};
