#include "engine/ZvRoundTrip.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

namespace {

using Complex = std::complex<double>;

constexpr double kLeadSeconds = 0.25;
constexpr double kNoiseSeconds = 1.0;
// A quarter of full scale: loud enough to stand far above a quiet input's own noise, soft
// enough for any converter.
constexpr int kNoiseLevel = 8192;
// Below this peak level (about -66 dBFS) an input heard nothing at all.
constexpr int kSilentLevel = 16;
// What a match must reach to be trusted, and how far every other delay must stay below it.
// Noise that has nothing to do with the signal matches at about 1 / sqrt(frames) (0.005 for a
// second of it), whatever the delay.
constexpr double kTrustedCorrelation = 0.25;
constexpr double kMaxNextBestShare = 0.5;

// An iterative radix-2 transform; a.size() is a power of two, `twiddles` its n/2 roots.
void Transform(std::vector<Complex>& a, const std::vector<Complex>& twiddles, bool inverse) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::size_t half = len / 2, stride = n / len;
        for (std::size_t i = 0; i < n; i += len) {
            for (std::size_t k = 0; k < half; ++k) {
                const Complex w =
                    inverse ? std::conj(twiddles[k * stride]) : twiddles[k * stride];
                const Complex u = a[i + k], v = a[i + k + half] * w;
                a[i + k] = u + v;
                a[i + k + half] = u - v;
            }
        }
    }
    if (inverse)
        for (Complex& x : a) x /= static_cast<double>(n);
}

// Sums of squares from the start: energy of [a, b) is e[b] - e[a].
std::vector<double> Energies(const std::vector<double>& x) {
    std::vector<double> e(x.size() + 1, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) e[i + 1] = e[i] + x[i] * x[i];
    return e;
}

std::string Fixed(double v, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

} // namespace

int MaxRoundTripFrames(int sampleRate) {
    return static_cast<int>(std::lround(kMaxRoundTripSeconds * std::max(sampleRate, 0)));
}

double ZvRoundTrip::Milliseconds() const {
    return SampleRate > 0 ? 1000.0 * Frames / SampleRate : 0.0;
}

int ZvRoundTrip::CertaintyPercent() const {
    if (Correlation <= 0.0) return 0;
    return static_cast<int>(std::clamp(std::lround(100.0 * (1.0 - NextBest / Correlation)), 0L, 100L));
}

std::string ZvRoundTrip::ResultLine() const {
    return "Round trip: " + std::to_string(Frames) + " frames (" + Fixed(Milliseconds(), 1) +
           " ms)";
}

std::string ZvRoundTrip::CertaintyLine() const {
    return "Certainty: " + std::to_string(CertaintyPercent()) +
           "% (the test signal came back with a correlation of " + Fixed(Correlation, 2) +
           "; the best other delay matched " + Fixed(NextBest, 2) + ")";
}

std::vector<std::int16_t> RoundTripSignal(int sampleRate) {
    const auto lead = static_cast<std::size_t>(kLeadSeconds * sampleRate);
    const auto noise = static_cast<std::size_t>(kNoiseSeconds * sampleRate);
    std::vector<std::int16_t> s(lead + noise + static_cast<std::size_t>(MaxRoundTripFrames(sampleRate)), 0);
    std::uint64_t x = 0x2545F4914F6CDD1Dull;
    for (std::size_t i = lead; i < lead + noise; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        s[i] = static_cast<std::int16_t>(static_cast<int>(x >> 50) - kNoiseLevel);
    }
    return s;
}

ZvRoundTrip FindRoundTrip(const std::vector<std::int16_t>& played,
                          const std::vector<std::int16_t>& heard, int channels, int sampleRate) {
    ZvRoundTrip r;
    r.SampleRate = sampleRate;
    r.outcome = ZvRoundTrip::Outcome::Silent;
    channels = std::max(channels, 1);
    const std::size_t frames = heard.size() / static_cast<std::size_t>(channels);

    // Where the signal sounds: only there does a match count.
    std::size_t first = 0, last = played.size();
    while (first < last && played[first] == 0) ++first;
    while (last > first && played[last - 1] == 0) --last;
    bool anything = false;
    for (std::int16_t v : heard) anything = anything || std::abs(static_cast<int>(v)) >= kSilentLevel;
    if (!anything || first == last || frames == 0) {
        r.Problem = "Nothing was heard: the input stayed silent while the test signal played. "
                    "Connect the output to the input with a cable, make sure the input is not "
                    "muted or turned down, and measure again.";
        return r;
    }

    const std::size_t maxLag =
        std::min<std::size_t>(static_cast<std::size_t>(MaxRoundTripFrames(sampleRate)), frames - 1);
    std::size_t n = 1;
    while (n < frames + played.size()) n <<= 1;
    std::vector<Complex> twiddles(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
        twiddles[k] = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / n);

    std::vector<double> p(played.begin(), played.end());
    const std::vector<double> pe = Energies(p);
    std::vector<Complex> pf(n);
    std::copy(p.begin(), p.end(), pf.begin());
    Transform(pf, twiddles, false);

    // Two channels in one transform: the first as the real part, the second as the imaginary,
    // so each correlation comes back in its own part (the signal played is real).
    std::vector<std::vector<double>> h(static_cast<std::size_t>(channels), std::vector<double>(frames));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            h[static_cast<std::size_t>(c)][i] =
                heard[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
    std::vector<std::vector<double>> correlation(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; c += 2) {
        std::vector<Complex> hf(n);
        for (std::size_t i = 0; i < frames; ++i)
            hf[i] = Complex(h[static_cast<std::size_t>(c)][i],
                            c + 1 < channels ? h[static_cast<std::size_t>(c + 1)][i] : 0.0);
        Transform(hf, twiddles, false);
        for (std::size_t k = 0; k < n; ++k) hf[k] *= std::conj(pf[k]);
        Transform(hf, twiddles, true);
        for (int part = 0; part < 2 && c + part < channels; ++part) {
            auto& out = correlation[static_cast<std::size_t>(c + part)];
            out.resize(maxLag + 1);
            for (std::size_t lag = 0; lag <= maxLag; ++lag)
                out[lag] = part == 0 ? hf[lag].real() : hf[lag].imag();
        }
    }

    const std::size_t exclude = static_cast<std::size_t>(std::max(32, sampleRate / 1000));
    bool found = false;
    for (int c = 0; c < channels; ++c) {
        const std::vector<double> he = Energies(h[static_cast<std::size_t>(c)]);
        const std::vector<double>& cc = correlation[static_cast<std::size_t>(c)];
        // The match at each delay, over the part of the signal the recording covers there.
        std::vector<double> match(maxLag + 1, 0.0);
        for (std::size_t lag = 0; lag <= maxLag; ++lag) {
            const std::size_t end = std::min(last, frames - lag);
            if (end <= first) continue;
            const double eOut = pe[end] - pe[first];
            const double eIn = he[end + lag] - he[first + lag];
            if (eOut > 0.0 && eIn > 0.0) match[lag] = std::abs(cc[lag]) / std::sqrt(eOut * eIn);
        }
        const auto best = static_cast<std::size_t>(
            std::max_element(match.begin(), match.end()) - match.begin());
        double other = 0.0;
        for (std::size_t lag = 0; lag <= maxLag; ++lag)
            if (lag + exclude < best || lag > best + exclude) other = std::max(other, match[lag]);
        if (!found || match[best] > r.Correlation) {
            found = true;
            r.Frames = static_cast<int>(best);
            r.Correlation = std::min(match[best], 1.0);
            r.NextBest = std::min(other, 1.0);
        }
    }
    if (r.Correlation >= kTrustedCorrelation && r.NextBest <= kMaxNextBestShare * r.Correlation) {
        r.outcome = ZvRoundTrip::Outcome::Measured;
        return r;
    }
    r.outcome = ZvRoundTrip::Outcome::Unrelated;
    r.Problem = "What the input heard was not the test signal (it matched no better than " +
                Fixed(r.Correlation, 2) +
                " at any delay), so no round trip can be trusted. Connect the output to the input "
                "with a cable, keep other sound away from the input, and measure again.";
    return r;
}
