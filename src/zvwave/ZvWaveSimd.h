// The vector kernels, written once over a small vector type V and compiled once per instruction
// set: ZvWaveSse2.cpp includes this with 128-bit V, ZvWaveAvx2.cpp with 256-bit V.
//
// Everything here has internal linkage and uses no standard-library templates: an inline
// function compiled with -mavx2 must never be the copy the linker picks for the SSE2 file.
//
// How a 256-bit V is used: every kernel is written as one 128-bit "lane step" over a few frames.
// The AVX2 V runs two lane steps at once, its upper lane doing the step that follows the one in
// its lower lane, so all the shuffles stay inside 128-bit lanes and the two instruction sets
// share one body. Load<S>/Store<S> take S, the distance in samples between the two lanes' data.
//
// The merges multiply with pmaddwd, which adds two 16 x 16-bit products into 32 bits. That pair
// overflows only when both samples and both adjusts are -32768, and the sum of a frame's products
// fits 32 bits whenever the adjusts' magnitudes add up to at most 65535 (32768 x 65535 < 2^31),
// which every gain the engine computes does. Beyond that the "wide" form splits each pair into
// p >> k and p & (2^k - 1) before adding, and repairs the one wrapped pair value, so the result
// is still exactly floor(sum / 2^k).

#include "zvwave/ZvWaveKernels.h"

#include <immintrin.h>

namespace zvwave {
namespace {

#if defined(ZVWAVE_SIMD_AVX2)

struct V {
    using T = __m256i;
    static constexpr int kLanes = 2;
    static T Zero() { return _mm256_setzero_si256(); }
    static T Broadcast(__m128i x) { return _mm256_broadcastsi128_si256(x); }
    static T Set1_32(int32_t v) { return _mm256_set1_epi32(v); }
    static T Set1_64(int64_t v) { return _mm256_set1_epi64x(v); }
    template <ptrdiff_t kStride> static T Load(const int16_t* p) {
        if constexpr (kStride == 8) {
            return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        } else {
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kStride));
            return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        }
    }
    template <ptrdiff_t kStride> static void Store(int16_t* p, T v) {
        if constexpr (kStride == 8) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + kStride),
                             _mm256_extracti128_si256(v, 1));
        }
    }
    static void ToArray(int16_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static T Madd(T a, T b) { return _mm256_madd_epi16(a, b); }
    static T Add32(T a, T b) { return _mm256_add_epi32(a, b); }
    static T And(T a, T b) { return _mm256_and_si256(a, b); }
    static T Or(T a, T b) { return _mm256_or_si256(a, b); }
    static T AndNot(T a, T b) { return _mm256_andnot_si256(a, b); }
    template <int k> static T Srai32(T a) { return _mm256_srai_epi32(a, k); }
    template <int k> static T Slli32(T a) { return _mm256_slli_epi32(a, k); }
    template <int k> static T Srli32(T a) { return _mm256_srli_epi32(a, k); }
    static T Sll32(T a, __m128i n) { return _mm256_sll_epi32(a, n); }
    static T Srl32(T a, __m128i n) { return _mm256_srl_epi32(a, n); }
    static T Sll64(T a, __m128i n) { return _mm256_sll_epi64(a, n); }
    static T Packs32(T a, T b) { return _mm256_packs_epi32(a, b); }
    static T UnpackLo16(T a, T b) { return _mm256_unpacklo_epi16(a, b); }
    static T UnpackHi16(T a, T b) { return _mm256_unpackhi_epi16(a, b); }
    static T UnpackLo32(T a, T b) { return _mm256_unpacklo_epi32(a, b); }
    static T UnpackHi32(T a, T b) { return _mm256_unpackhi_epi32(a, b); }
    template <int imm> static T Shuffle32(T a) { return _mm256_shuffle_epi32(a, imm); }
    template <int imm> static T ShufflePs(T a, T b) {
        return _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), imm));
    }
    static T CmpEq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
    static T Max16(T a, T b) { return _mm256_max_epi16(a, b); }
    // Packs of two whole-register results leave lane-interleaved order; this restores it.
    static T PackOrder(T a) { return _mm256_permute4x64_epi64(a, _MM_SHUFFLE(3, 1, 2, 0)); }
    static T Subs16(T a, T b) { return _mm256_subs_epi16(a, b); }
};

#else

struct V {
    using T = __m128i;
    static constexpr int kLanes = 1;
    static T Zero() { return _mm_setzero_si128(); }
    static T Broadcast(__m128i x) { return x; }
    static T Set1_32(int32_t v) { return _mm_set1_epi32(v); }
    static T Set1_64(int64_t v) { return _mm_set1_epi64x(v); }
    template <ptrdiff_t> static T Load(const int16_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    template <ptrdiff_t> static void Store(int16_t* p, T v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
    static void ToArray(int16_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static T Madd(T a, T b) { return _mm_madd_epi16(a, b); }
    static T Add32(T a, T b) { return _mm_add_epi32(a, b); }
    static T And(T a, T b) { return _mm_and_si128(a, b); }
    static T Or(T a, T b) { return _mm_or_si128(a, b); }
    static T AndNot(T a, T b) { return _mm_andnot_si128(a, b); }
    template <int k> static T Srai32(T a) { return _mm_srai_epi32(a, k); }
    template <int k> static T Slli32(T a) { return _mm_slli_epi32(a, k); }
    template <int k> static T Srli32(T a) { return _mm_srli_epi32(a, k); }
    static T Sll32(T a, __m128i n) { return _mm_sll_epi32(a, n); }
    static T Srl32(T a, __m128i n) { return _mm_srl_epi32(a, n); }
    static T Sll64(T a, __m128i n) { return _mm_sll_epi64(a, n); }
    static T Packs32(T a, T b) { return _mm_packs_epi32(a, b); }
    static T UnpackLo16(T a, T b) { return _mm_unpacklo_epi16(a, b); }
    static T UnpackHi16(T a, T b) { return _mm_unpackhi_epi16(a, b); }
    static T UnpackLo32(T a, T b) { return _mm_unpacklo_epi32(a, b); }
    static T UnpackHi32(T a, T b) { return _mm_unpackhi_epi32(a, b); }
    template <int imm> static T Shuffle32(T a) { return _mm_shuffle_epi32(a, imm); }
    template <int imm> static T ShufflePs(T a, T b) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), imm));
    }
    static T CmpEq32(T a, T b) { return _mm_cmpeq_epi32(a, b); }
    static T Max16(T a, T b) { return _mm_max_epi16(a, b); }
    static T PackOrder(T a) { return a; }
    static T Subs16(T a, T b) { return _mm_subs_epi16(a, b); }
};

#endif

using T = V::T;
constexpr int32_t kL = V::kLanes;

inline __m128i Count(int32_t bits) {
    return _mm_cvtsi32_si128(bits);
}

// |s|, with the saturating 0 - (-32768) giving 32767 as the meters want.
inline T Abs16(T v) {
    return V::Max16(v, V::Subs16(V::Zero(), v));
}

// p >> k of a pmaddwd pair, where the bit pattern 0x80000000 stands for +2^31 (the only value
// out of range: (-32768 x -32768) x 2).
template <int k> inline T HighPart(T p) {
    const T wrapped = V::CmpEq32(p, V::Set1_32(INT32_MIN));
    return V::Add32(V::Srai32<k>(p), V::And(wrapped, V::Set1_32(1 << (32 - k))));
}
template <int k> inline T LowPart(T p) {
    return V::And(p, V::Set1_32((1 << k) - 1));
}

inline bool NeedsWide(const int16_t* adjust, int32_t n) {
    int64_t sum = 0;
    for (int32_t t = 0; t < n; ++t) sum += adjust[t] < 0 ? -int64_t(adjust[t]) : adjust[t];
    return sum > 65535;
}

// Raises peaks[track] from kAcc accumulators whose element k of vector j (in either lane) held
// the samples of track (8j + k) mod frameSize.
template <int kAcc> inline void ReducePeaks(const T* acc, int32_t frameSize, int16_t* peaks) {
    int16_t values[8 * kL];
    for (int j = 0; j < kAcc; ++j) {
        V::ToArray(values, acc[j]);
        for (int e = 0; e < 8 * kL; ++e) {
            const int32_t track = (8 * j + e % 8) % frameSize;
            if (values[e] > peaks[track]) peaks[track] = values[e];
        }
    }
}

// ---- Merges. Each returns the frames it did; the caller finishes the rest with the scalar one.

// Four tracks, four frames a lane step. X and Y hold the left adjust for one pair of tracks and
// the right one for the other, so one add after a swap gives left and right side by side.
template <bool kWide> inline T Stereo4Frames(T v, T x, T y) {
    const T px = V::Madd(v, x); // f0 L12, f0 R34, f1 L12, f1 R34
    const T py = V::Madd(v, y); // f0 R12, f0 L34, f1 R12, f1 L34
    constexpr int kSwap = _MM_SHUFFLE(2, 3, 0, 1);
    if constexpr (!kWide) {
        return V::Srai32<14>(V::Add32(px, V::Shuffle32<kSwap>(py)));
    } else {
        const T hi = V::Add32(HighPart<14>(px), V::Shuffle32<kSwap>(HighPart<14>(py)));
        const T lo = V::Add32(LowPart<14>(px), V::Shuffle32<kSwap>(LowPart<14>(py)));
        return V::Add32(hi, V::Srai32<14>(lo));
    }
}

template <bool kWide, bool kPeaks>
int32_t MergeStereo4(int16_t* out, const int16_t* frames, int32_t nFrames, const int16_t* l,
                     const int16_t* r, int16_t* peaks) {
    const T x = V::Broadcast(_mm_setr_epi16(l[0], l[1], r[2], r[3], l[0], l[1], r[2], r[3]));
    const T y = V::Broadcast(_mm_setr_epi16(r[0], r[1], l[2], l[3], r[0], r[1], l[2], l[3]));
    constexpr int32_t kStep = 4 * kL;
    T acc = V::Zero();
    int32_t f = 0;
    for (; f + kStep <= nFrames; f += kStep) {
        // Whole-register loads; one permute afterwards is cheaper than splitting every load.
        const int16_t* p = frames + ptrdiff_t(f) * 4;
        const T v0 = V::Load<8>(p);
        const T v1 = V::Load<8>(p + 8 * kL);
        V::Store<8>(out + ptrdiff_t(f) * 2,
                    V::PackOrder(V::Packs32(Stereo4Frames<kWide>(v0, x, y),
                                            Stereo4Frames<kWide>(v1, x, y))));
        if constexpr (kPeaks) acc = V::Max16(acc, V::Max16(Abs16(v0), Abs16(v1)));
    }
    if constexpr (kPeaks) ReducePeaks<1>(&acc, 4, peaks);
    return f;
}

// Two tracks: pmaddwd gives each frame's sum directly; four frames a lane step.
template <bool kWide, bool kPeaks>
int32_t MergeStereo2(int16_t* out, const int16_t* frames, int32_t nFrames, const int16_t* l,
                     const int16_t* r, int16_t* peaks) {
    const T a = V::Broadcast(_mm_setr_epi16(l[0], l[1], l[0], l[1], l[0], l[1], l[0], l[1]));
    const T b = V::Broadcast(_mm_setr_epi16(r[0], r[1], r[0], r[1], r[0], r[1], r[0], r[1]));
    constexpr int32_t kStep = 4 * kL;
    T acc = V::Zero();
    int32_t f = 0;
    for (; f + kStep <= nFrames; f += kStep) {
        const T v = V::Load<8>(frames + ptrdiff_t(f) * 2);
        T sl = V::Madd(v, a);
        T sr = V::Madd(v, b);
        if constexpr (kWide) {
            sl = HighPart<14>(sl);
            sr = HighPart<14>(sr);
        } else {
            sl = V::Srai32<14>(sl);
            sr = V::Srai32<14>(sr);
        }
        V::Store<8>(out + ptrdiff_t(f) * 2,
                    V::Packs32(V::UnpackLo32(sl, sr), V::UnpackHi32(sl, sr)));
        if constexpr (kPeaks) acc = V::Max16(acc, Abs16(v));
    }
    if constexpr (kPeaks) ReducePeaks<1>(&acc, 2, peaks);
    return f;
}

// One track: each sample is spread to four words so that one pmaddwd against (L, 0, R, 0) gives
// its left and right products side by side. No pair can overflow (one product is 0).
template <bool kPeaks>
int32_t MergeStereo1(int16_t* out, const int16_t* frames, int32_t nFrames, int16_t l, int16_t r,
                     int16_t* peaks) {
    const T g = V::Broadcast(_mm_setr_epi16(l, 0, r, 0, l, 0, r, 0));
    constexpr int32_t kStep = 8 * kL;
    T acc = V::Zero();
    int32_t f = 0;
    for (; f + kStep <= nFrames; f += kStep) {
        const T v = V::Load<8>(frames + f);
        const T w0 = V::UnpackLo16(v, v);
        const T w1 = V::UnpackHi16(v, v);
        const T p0 = V::Srai32<14>(V::Madd(V::UnpackLo32(w0, w0), g));
        const T p1 = V::Srai32<14>(V::Madd(V::UnpackHi32(w0, w0), g));
        const T p2 = V::Srai32<14>(V::Madd(V::UnpackLo32(w1, w1), g));
        const T p3 = V::Srai32<14>(V::Madd(V::UnpackHi32(w1, w1), g));
        int16_t* o = out + ptrdiff_t(f) * 2;
        V::Store<16>(o, V::Packs32(p0, p1));
        V::Store<16>(o + 8, V::Packs32(p2, p3));
        if constexpr (kPeaks) acc = V::Max16(acc, Abs16(v));
    }
    if constexpr (kPeaks) ReducePeaks<1>(&acc, 1, peaks);
    return f;
}

// Four tracks to mono: pair sums of two frames' vectors are regrouped with shufps into one sum
// per frame. Eight frames a lane step.
inline T FrameSums(T m0, T m1) {
    return V::Add32(V::ShufflePs<_MM_SHUFFLE(2, 0, 2, 0)>(m0, m1),
                    V::ShufflePs<_MM_SHUFFLE(3, 1, 3, 1)>(m0, m1));
}

template <bool kWide> inline T Mono4Frames(T m0, T m1) {
    if constexpr (!kWide) {
        return V::Srai32<15>(FrameSums(m0, m1));
    } else {
        const T hi = FrameSums(HighPart<15>(m0), HighPart<15>(m1));
        const T lo = FrameSums(LowPart<15>(m0), LowPart<15>(m1));
        return V::Add32(hi, V::Srai32<15>(lo));
    }
}

template <bool kWide>
int32_t MergeMono4(int16_t* out, const int16_t* frames, int32_t nFrames, const int16_t* m) {
    const T g = V::Broadcast(_mm_setr_epi16(m[0], m[1], m[2], m[3], m[0], m[1], m[2], m[3]));
    constexpr int32_t kStep = 8 * kL;
    int32_t f = 0;
    for (; f + kStep <= nFrames; f += kStep) {
        const int16_t* p = frames + ptrdiff_t(f) * 4;
        const T m0 = V::Madd(V::Load<32>(p), g);
        const T m1 = V::Madd(V::Load<32>(p + 8), g);
        const T m2 = V::Madd(V::Load<32>(p + 16), g);
        const T m3 = V::Madd(V::Load<32>(p + 24), g);
        V::Store<8>(out + f, V::Packs32(Mono4Frames<kWide>(m0, m1), Mono4Frames<kWide>(m2, m3)));
    }
    return f;
}

template <bool kWide>
int32_t MergeMono2(int16_t* out, const int16_t* frames, int32_t nFrames, const int16_t* m) {
    const T g = V::Broadcast(_mm_setr_epi16(m[0], m[1], m[0], m[1], m[0], m[1], m[0], m[1]));
    constexpr int32_t kStep = 8 * kL;
    int32_t f = 0;
    for (; f + kStep <= nFrames; f += kStep) {
        const int16_t* p = frames + ptrdiff_t(f) * 2;
        T s0 = V::Madd(V::Load<16>(p), g);
        T s1 = V::Madd(V::Load<16>(p + 8), g);
        if constexpr (kWide) {
            s0 = HighPart<15>(s0);
            s1 = HighPart<15>(s1);
        } else {
            s0 = V::Srai32<15>(s0);
            s1 = V::Srai32<15>(s1);
        }
        V::Store<8>(out + f, V::Packs32(s0, s1));
    }
    return f;
}

int32_t MergeMono1(int16_t* out, const int16_t* frames, int32_t nFrames, int16_t m) {
    const T g = V::Broadcast(_mm_setr_epi16(m, 0, m, 0, m, 0, m, 0));
    constexpr int32_t kStep = 8 * kL;
    int32_t f = 0;
    for (; f + kStep <= nFrames; f += kStep) {
        const T v = V::Load<8>(frames + f);
        const T s0 = V::Srai32<15>(V::Madd(V::UnpackLo16(v, V::Zero()), g));
        const T s1 = V::Srai32<15>(V::Madd(V::UnpackHi16(v, V::Zero()), g));
        V::Store<8>(out + f, V::Packs32(s0, s1));
    }
    return f;
}

// ---- Peaks: kF accumulators over kF consecutive vectors (eight frames a lane step) keep every
// track at a fixed element position whatever the frame size.

template <int kF> int32_t PeaksOf(const int16_t* frames, int32_t nFrames, int16_t* peaks) {
    constexpr int32_t kStep = 8 * kL;
    T acc[kF];
    for (int j = 0; j < kF; ++j) acc[j] = V::Zero();
    int32_t f = 0;
    for (; f + kStep <= nFrames; f += kStep) {
        const int16_t* p = frames + ptrdiff_t(f) * kF;
        for (int j = 0; j < kF; ++j) acc[j] = V::Max16(acc[j], Abs16(V::Load<8 * kF>(p + 8 * j)));
    }
    ReducePeaks<kF>(acc, kF, peaks);
    return f;
}

// ---- Record copies: the input is spread to the frame layout and blended into the frames, so the
// other tracks keep what they held.

int32_t CopyMono1(const int16_t* in, int16_t* frames, int32_t nFrames) {
    constexpr int32_t kStep = 8 * kL;
    int32_t f = 0;
    for (; f + kStep <= nFrames; f += kStep) V::Store<8>(frames + f, V::Load<8>(in + f));
    return f;
}

int32_t CopyMono2(const int16_t* in, int16_t* frames, int32_t nFrames, int32_t track) {
    const __m128i shift = Count(16 * track);
    const T mask = V::Sll32(V::Set1_32(0xFFFF), shift);
    constexpr int32_t kStep = 8 * kL;
    int32_t f = 0;
    for (; f + kStep <= nFrames; f += kStep) {
        const T v = V::Load<8>(in + f);
        int16_t* p = frames + ptrdiff_t(f) * 2;
        const T a = V::Sll32(V::UnpackLo16(v, V::Zero()), shift);
        const T b = V::Sll32(V::UnpackHi16(v, V::Zero()), shift);
        V::Store<16>(p, V::Or(V::AndNot(mask, V::Load<16>(p)), a));
        V::Store<16>(p + 8, V::Or(V::AndNot(mask, V::Load<16>(p + 8)), b));
    }
    return f;
}

int32_t CopyMono4(const int16_t* in, int16_t* frames, int32_t nFrames, int32_t track) {
    const __m128i shift = Count(16 * track);
    const T mask = V::Sll64(V::Set1_64(0xFFFF), shift);
    constexpr int32_t kStep = 8 * kL;
    int32_t f = 0;
    for (; f + kStep <= nFrames; f += kStep) {
        const T v = V::Load<8>(in + f);
        const T lo = V::UnpackLo16(v, V::Zero());
        const T hi = V::UnpackHi16(v, V::Zero());
        const T q[4] = {V::UnpackLo32(lo, V::Zero()), V::UnpackHi32(lo, V::Zero()),
                        V::UnpackLo32(hi, V::Zero()), V::UnpackHi32(hi, V::Zero())};
        int16_t* p = frames + ptrdiff_t(f) * 4;
        for (int j = 0; j < 4; ++j) {
            const T old = V::Load<32>(p + 8 * j);
            V::Store<32>(p + 8 * j, V::Or(V::AndNot(mask, old), V::Sll64(q[j], shift)));
        }
    }
    return f;
}

int32_t CopyStereoOne1(const int16_t* in, int16_t* frames, int32_t nFrames, int32_t channel) {
    // Move the channel to the upper half of each pair, then shift it down with its sign.
    const __m128i up = Count(16 * (1 - channel));
    constexpr int32_t kStep = 8 * kL;
    int32_t f = 0;
    for (; f + kStep <= nFrames; f += kStep) {
        const int16_t* p = in + ptrdiff_t(f) * 2;
        const T a = V::Srai32<16>(V::Sll32(V::Load<16>(p), up));
        const T b = V::Srai32<16>(V::Sll32(V::Load<16>(p + 8), up));
        V::Store<8>(frames + f, V::Packs32(a, b));
    }
    return f;
}

int32_t CopyStereoOne2(const int16_t* in, int16_t* frames, int32_t nFrames, int32_t channel,
                       int32_t track) {
    const __m128i down = Count(16 * channel);
    const __m128i up = Count(16 * track);
    const T mask = V::Sll32(V::Set1_32(0xFFFF), up);
    constexpr int32_t kStep = 4 * kL;
    int32_t f = 0;
    for (; f + kStep <= nFrames; f += kStep) {
        const T x = V::Sll32(V::Srl32(V::Load<8>(in + ptrdiff_t(f) * 2), down), up);
        int16_t* p = frames + ptrdiff_t(f) * 2;
        V::Store<8>(p, V::Or(V::AndNot(mask, V::Load<8>(p)), V::And(mask, x)));
    }
    return f;
}

int32_t CopyStereoOne4(const int16_t* in, int16_t* frames, int32_t nFrames, int32_t channel,
                       int32_t track) {
    const __m128i down = Count(16 * channel);
    const __m128i up = Count(16 * track);
    const T mask = V::Sll64(V::Set1_64(0xFFFF), up);
    constexpr int32_t kStep = 4 * kL;
    int32_t f = 0;
    for (; f + kStep <= nFrames; f += kStep) {
        const T x = V::And(V::Srl32(V::Load<8>(in + ptrdiff_t(f) * 2), down), V::Set1_32(0xFFFF));
        const T q0 = V::Sll64(V::UnpackLo32(x, V::Zero()), up);
        const T q1 = V::Sll64(V::UnpackHi32(x, V::Zero()), up);
        int16_t* p = frames + ptrdiff_t(f) * 4;
        V::Store<16>(p, V::Or(V::AndNot(mask, V::Load<16>(p)), q0));
        V::Store<16>(p + 8, V::Or(V::AndNot(mask, V::Load<16>(p + 8)), q1));
    }
    return f;
}

int32_t CopyStereoTwo2(const int16_t* in, int16_t* frames, int32_t nFrames, int32_t leftTrack) {
    constexpr int32_t kStep = 4 * kL;
    int32_t f = 0;
    for (; f + kStep <= nFrames; f += kStep) {
        T x = V::Load<8>(in + ptrdiff_t(f) * 2);
        if (leftTrack != 0) x = V::Or(V::Slli32<16>(x), V::Srli32<16>(x));
        V::Store<8>(frames + ptrdiff_t(f) * 2, x);
    }
    return f;
}

int32_t CopyStereoTwo4(const int16_t* in, int16_t* frames, int32_t nFrames, int32_t leftTrack,
                       int32_t rightTrack) {
    const __m128i upLeft = Count(16 * leftTrack);
    const __m128i upRight = Count(16 * rightTrack);
    const T word = V::Set1_64(0xFFFF);
    const T mask = V::Or(V::Sll64(word, upLeft), V::Sll64(word, upRight));
    constexpr int32_t kStep = 4 * kL;
    int32_t f = 0;
    for (; f + kStep <= nFrames; f += kStep) {
        const T x = V::Load<8>(in + ptrdiff_t(f) * 2);
        const T l = V::And(x, V::Set1_32(0xFFFF));
        const T r = V::Srli32<16>(x);
        const T q0 = V::Or(V::Sll64(V::UnpackLo32(l, V::Zero()), upLeft),
                           V::Sll64(V::UnpackLo32(r, V::Zero()), upRight));
        const T q1 = V::Or(V::Sll64(V::UnpackHi32(l, V::Zero()), upLeft),
                           V::Sll64(V::UnpackHi32(r, V::Zero()), upRight));
        int16_t* p = frames + ptrdiff_t(f) * 4;
        V::Store<16>(p, V::Or(V::AndNot(mask, V::Load<16>(p)), q0));
        V::Store<16>(p + 8, V::Or(V::AndNot(mask, V::Load<16>(p + 8)), q1));
    }
    return f;
}

// ---- The table entries: the vector step where there is one, the scalar kernel for the rest.
// Three-track frames do not fall on pmaddwd pairs or 64-bit lanes, so they stay scalar apart
// from the peaks. They go unused only where this file is compiled on its own (the header check).

[[maybe_unused]] void CopyMono(const int16_t* in, int16_t* frames, int32_t nFrames, int32_t track,
                               int32_t frameSize) {
    int32_t done = 0;
    if (frameSize == 1)
        done = CopyMono1(in, frames, nFrames);
    else if (frameSize == 2)
        done = CopyMono2(in, frames, nFrames, track);
    else if (frameSize == 4)
        done = CopyMono4(in, frames, nFrames, track);
    if (done < nFrames)
        ScalarCopyMono(in + done, frames + ptrdiff_t(done) * frameSize, nFrames - done, track,
                       frameSize);
}

[[maybe_unused]] void CopyStereoOne(const int16_t* in, int16_t* frames, int32_t nFrames,
                                    int32_t channel, int32_t track, int32_t frameSize) {
    int32_t done = 0;
    if (frameSize == 1)
        done = CopyStereoOne1(in, frames, nFrames, channel);
    else if (frameSize == 2)
        done = CopyStereoOne2(in, frames, nFrames, channel, track);
    else if (frameSize == 4)
        done = CopyStereoOne4(in, frames, nFrames, channel, track);
    if (done < nFrames)
        ScalarCopyStereoOne(in + ptrdiff_t(done) * 2, frames + ptrdiff_t(done) * frameSize,
                            nFrames - done, channel, track, frameSize);
}

[[maybe_unused]] void CopyStereoTwo(const int16_t* in, int16_t* frames, int32_t nFrames,
                                    int32_t leftTrack, int32_t rightTrack, int32_t frameSize) {
    int32_t done = 0;
    if (frameSize == 2)
        done = CopyStereoTwo2(in, frames, nFrames, leftTrack);
    else if (frameSize == 4)
        done = CopyStereoTwo4(in, frames, nFrames, leftTrack, rightTrack);
    if (done < nFrames)
        ScalarCopyStereoTwo(in + ptrdiff_t(done) * 2, frames + ptrdiff_t(done) * frameSize,
                            nFrames - done, leftTrack, rightTrack, frameSize);
}

[[maybe_unused]] void MergeMono(int16_t* out, const int16_t* frames, int32_t nFrames,
                                int32_t frameSize, const int16_t* adjust) {
    int32_t done = 0;
    const bool wide = NeedsWide(adjust, frameSize);
    if (frameSize == 1)
        done = MergeMono1(out, frames, nFrames, adjust[0]);
    else if (frameSize == 2)
        done = wide ? MergeMono2<true>(out, frames, nFrames, adjust)
                    : MergeMono2<false>(out, frames, nFrames, adjust);
    else if (frameSize == 4)
        done = wide ? MergeMono4<true>(out, frames, nFrames, adjust)
                    : MergeMono4<false>(out, frames, nFrames, adjust);
    if (done < nFrames)
        ScalarMergeMono(out + done, frames + ptrdiff_t(done) * frameSize, nFrames - done, frameSize,
                        adjust);
}

template <bool kPeaks>
int32_t MergeStereoSteps(int16_t* out, const int16_t* frames, int32_t nFrames, int32_t frameSize,
                         const int16_t* l, const int16_t* r, int16_t* peaks) {
    const bool wide = NeedsWide(l, frameSize) || NeedsWide(r, frameSize);
    if (frameSize == 1) return MergeStereo1<kPeaks>(out, frames, nFrames, l[0], r[0], peaks);
    if (frameSize == 2)
        return wide ? MergeStereo2<true, kPeaks>(out, frames, nFrames, l, r, peaks)
                    : MergeStereo2<false, kPeaks>(out, frames, nFrames, l, r, peaks);
    if (frameSize == 4)
        return wide ? MergeStereo4<true, kPeaks>(out, frames, nFrames, l, r, peaks)
                    : MergeStereo4<false, kPeaks>(out, frames, nFrames, l, r, peaks);
    return 0;
}

[[maybe_unused]] void MergeStereo(int16_t* out, const int16_t* frames, int32_t nFrames,
                                  int32_t frameSize, const int16_t* l, const int16_t* r,
                                  int16_t* peaks) {
    const int32_t done =
        peaks ? MergeStereoSteps<true>(out, frames, nFrames, frameSize, l, r, peaks)
              : MergeStereoSteps<false>(out, frames, nFrames, frameSize, l, r, nullptr);
    if (done < nFrames)
        ScalarMergeStereo(out + ptrdiff_t(done) * 2, frames + ptrdiff_t(done) * frameSize,
                          nFrames - done, frameSize, l, r, peaks);
}

[[maybe_unused]] void Peaks(const int16_t* frames, int32_t nFrames, int32_t frameSize,
                            int16_t* peaks) {
    int32_t done = 0;
    if (frameSize == 1)
        done = PeaksOf<1>(frames, nFrames, peaks);
    else if (frameSize == 2)
        done = PeaksOf<2>(frames, nFrames, peaks);
    else if (frameSize == 3)
        done = PeaksOf<3>(frames, nFrames, peaks);
    else if (frameSize == 4)
        done = PeaksOf<4>(frames, nFrames, peaks);
    if (done < nFrames)
        ScalarPeaks(frames + ptrdiff_t(done) * frameSize, nFrames - done, frameSize, peaks);
}

[[maybe_unused]] void CopyWords(const uint32_t* source, uint32_t* destination, int32_t count) {
    __builtin_memmove(destination, source, size_t(count) * 4);
}

} // namespace
} // namespace zvwave
