#pragma once

// The round trips measured for each pair of sound devices at each rate, kept in the settings
// store (section "Latency"), and the one answer an overdub takes: what was measured for its
// devices and rate, or 0 when nothing valid was.
//
// A pair is known by the sound system and the two devices' names (their numbers change as
// devices come and go), the system's preferred device by the device it stands for.

#include <string>

// The key of a pair at a rate: "backend|input name|output name|rate", with the characters the
// store reads as separators written as %2F and %5C (and % as %25).
std::string RoundTripKey(const std::string& backend, const std::string& inputName,
                         const std::string& outputName, int rate);
// The key of the chosen devices (-1 the preferred ones) of the backend in use.
std::string RoundTripKeyOf(int inId, int outId, int rate);

// Stores a measurement; false when the settings file could not be written.
bool SaveRoundTrip(int inId, int outId, int rate, int frames);

struct ZvRoundTripSetting {
    enum class Source { None, Measured };
    Source source = Source::None;
    int Frames = 0;
    // A stored value that is not a round trip (text, a negative number, more than maxFrames),
    // as a sentence: it counts as none and is left as it is for the user to measure again.
    std::string Problem;
};

// What is stored for the pair at the rate; maxFrames is the longest round trip the caller can
// use.
ZvRoundTripSetting RoundTripFor(int inId, int outId, int rate, int maxFrames);
