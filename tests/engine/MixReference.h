#pragma once

// What a mix of a recording's frames must give, worked out here from first principles and
// nothing of the engine's or the mixing library's code: the gains a pan and a fader make, and
// each output sample as the clipped, floor-divided sum of the played tracks' samples times
// their gains (2^14 for a side of a stereo mix, 2^15 for mono).

#include <algorithm>
#include <cstdint>
#include <vector>

namespace mixref {

struct TrackMix {
    int pan = 0;     // -32 .. 32
    int volume = 56; // the fader, 0 (loudest) .. 256 (silent)
    bool played = false;
};

struct Gains {
    std::int64_t left = 0;
    std::int64_t right = 0;
    std::int64_t mono = 0;
};

// Division that truncates toward zero, whatever the sign.
inline std::int64_t Truncated(std::int64_t a, std::int64_t b) {
    const std::int64_t q = (a < 0 ? -a : a) / b;
    return a < 0 ? -q : q;
}

// Division rounded toward minus infinity.
inline std::int64_t Floored(std::int64_t a, std::int64_t b) {
    std::int64_t q = Truncated(a, b);
    if (q * b > a) --q;
    return q;
}

inline std::int16_t Clipped(std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
}

// Loudness g = 256 - volume; per side (g x (32 -/+ pan) - 1) divided (truncating) by half the
// track count, at least 1; mono is the sum of the two sides.
inline Gains GainsFor(const TrackMix& t, int noOfTracks) {
    const std::int64_t d = std::max(1, noOfTracks / 2);
    const std::int64_t g = 256 - t.volume;
    Gains out;
    out.left = Truncated(g * (32 - t.pan) - 1, d);
    out.right = Truncated(g * (32 + t.pan) - 1, d);
    out.mono = out.left + out.right;
    return out;
}

// The mix of `count` frames starting at frame index `first` (from 0) of interleaved `frames`
// holding `tracks.size()` samples a frame: one sample a frame for mono (channels 1), a left and
// right pair for stereo.
inline std::vector<std::int16_t> Mix(const std::vector<std::int16_t>& frames,
                                     const std::vector<TrackMix>& tracks, int channels,
                                     std::int64_t first, std::int64_t count) {
    const auto n = static_cast<std::int64_t>(tracks.size());
    std::vector<Gains> gains;
    for (const TrackMix& t : tracks) gains.push_back(GainsFor(t, static_cast<int>(n)));
    std::vector<std::int16_t> out;
    out.reserve(static_cast<std::size_t>(count * channels));
    for (std::int64_t f = first; f < first + count; ++f) {
        std::int64_t left = 0, right = 0, mono = 0;
        for (std::int64_t t = 0; t < n; ++t) {
            if (!tracks[static_cast<std::size_t>(t)].played) continue;
            const std::int64_t s = frames[static_cast<std::size_t>(f * n + t)];
            left += s * gains[static_cast<std::size_t>(t)].left;
            right += s * gains[static_cast<std::size_t>(t)].right;
            mono += s * gains[static_cast<std::size_t>(t)].mono;
        }
        if (channels == 1) {
            out.push_back(Clipped(Floored(mono, 32768)));
        } else {
            out.push_back(Clipped(Floored(left, 16384)));
            out.push_back(Clipped(Floored(right, 16384)));
        }
    }
    return out;
}

} // namespace mixref
