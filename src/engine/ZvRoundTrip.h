#pragma once

// The round trip of a pair of sound devices: how many frames after the output plays a frame the
// input hears it, measured with a cable from one to the other. The test signal is noise that
// never repeats, so the one delay at which what was heard matches what was played stands out
// from every other; finding it is a cross-correlation (through a fast Fourier transform).

#include <cstdint>
#include <string>
#include <vector>

struct ZvRoundTrip {
    enum class Outcome {
        Measured,  // found, and trusted
        Silent,    // the input heard nothing
        Unrelated, // the input heard something, but not the test signal
        Lost,      // sound was lost on the way, so what was heard cannot be trusted
        Failed,    // a device failed or stalled (already told)
        Stopped,   // stopped before it was done
    };
    Outcome outcome = Outcome::Failed;
    int Frames = 0;
    int SampleRate = 0;
    // How well what was heard at that delay matches the signal (0 to 1), and how well it
    // matches at the best other delay.
    double Correlation = 0.0;
    double NextBest = 0.0;
    // Why it is not Measured, as sentences for the user.
    std::string Problem;

    bool Measured() const { return outcome == Outcome::Measured; }
    double Milliseconds() const;
    // How much the match at the round trip stands out from every other delay, 0 to 100.
    int CertaintyPercent() const;
    // "Round trip: 1234 frames (28.0 ms)".
    std::string ResultLine() const;
    // "Certainty: 99% (the test signal came back with a correlation of 1.00; the best other
    // delay matched 0.01)".
    std::string CertaintyLine() const;
};

// The longest round trip looked for, in seconds: sound servers over a network or a wireless
// link stay well below it.
inline constexpr double kMaxRoundTripSeconds = 1.0;
// The longest round trip that can be stored or compensated at a rate.
int MaxRoundTripFrames(int sampleRate);

// The signal the measurement plays on every output channel: a short silence (the devices
// settle), one second of noise at a quarter of full scale, then silence for as long as the
// longest round trip, so that everything played can come back while the output still plays.
std::vector<std::int16_t> RoundTripSignal(int sampleRate);

// Finds the round trip in what the input heard (`heard`, `channels` interleaved, from the
// input's start) while `played` (one channel, from the output's start) was played; the
// channel that matches best counts. The outcome is Measured, Silent or Unrelated.
ZvRoundTrip FindRoundTrip(const std::vector<std::int16_t>& played,
                          const std::vector<std::int16_t>& heard, int channels, int sampleRate);
