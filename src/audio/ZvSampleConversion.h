#pragma once

// 16-bit samples to and from the 32-bit floats a sound server carries (JACK). One scale both
// ways, 32768, so every 16-bit sample survives a round trip exactly; floats that fall between
// two steps round to the nearer (halves to even), and those beyond full scale saturate.

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace zvaudio {

inline float SampleToFloat(std::int16_t s) {
    return static_cast<float>(s) * (1.0f / 32768.0f);
}

inline std::int16_t SampleFromFloat(float f) {
    const float v = f * 32768.0f;
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    if (std::isnan(v)) return 0;
    return static_cast<std::int16_t>(std::lrint(v));
}

inline void SamplesToFloats(const std::int16_t* in, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = SampleToFloat(in[i]);
}

inline void SamplesFromFloats(const float* in, std::int16_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = SampleFromFloat(in[i]);
}

} // namespace zvaudio
