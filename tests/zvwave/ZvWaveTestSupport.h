#pragma once

// Helpers for the mixing library's tests: a portable deterministic generator, buffers whose start
// is aligned so that a frame offset means a known misalignment, and switching the kernel variant.

#include "zvwave/ZvWave.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace zvtest {

// splitmix64: the same numbers on every platform and library, unlike <random>'s distributions.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::int16_t Word() { return static_cast<std::int16_t>(Next() & 0xFFFF); }
    // Mostly arbitrary samples, with the two extremes common enough that sums saturate and every
    // vector holds some.
    std::int16_t Sample() {
        const std::uint64_t r = Next();
        switch (r % 8) {
        case 0:
            return -32768;
        case 1:
            return 32767;
        default:
            return static_cast<std::int16_t>(r >> 16);
        }
    }

private:
    std::uint64_t state_;
};

// A buffer of 16-bit words with `guard` words of known noise on both sides of the part a call
// may touch, that part starting `offsetWords` after a 64-byte boundary. Copies keep the same
// alignment, so a copy hands a kernel the same misalignment as the original.
class Words {
public:
    Words(std::size_t size, std::size_t offsetWords, Rng& rng, std::size_t guard = 40)
        : size_(size), offset_(offsetWords), guard_(guard) {
        Place();
        for (std::size_t i = 0; i < window(); ++i) store_[first_ + i] = rng.Word();
    }
    Words(const Words& other) : size_(other.size_), offset_(other.offset_), guard_(other.guard_) {
        Place();
        for (std::size_t i = 0; i < window(); ++i)
            store_[first_ + i] = other.store_[other.first_ + i];
    }
    Words& operator=(const Words&) = delete;

    std::int16_t* data() { return store_.data() + first_ + guard_; }
    std::int16_t& operator[](std::size_t i) { return data()[i]; }
    std::int16_t at(std::size_t i) const { return store_[first_ + guard_ + i]; }
    std::size_t size() const { return size_; }
    // The part a call may touch with its guards on both sides.
    std::vector<std::int16_t> all() const {
        return {store_.begin() + static_cast<std::ptrdiff_t>(first_),
                store_.begin() + static_cast<std::ptrdiff_t>(first_ + window())};
    }
    // True when nothing outside the part a call may touch differs from `before`.
    bool GuardsIntact(const Words& before) const {
        const auto a = all();
        const auto b = before.all();
        for (std::size_t i = 0; i < a.size(); ++i)
            if ((i < guard_ || i >= guard_ + size_) && a[i] != b[i]) return false;
        return true;
    }

private:
    std::size_t window() const { return size_ + 2 * guard_; }
    void Place() {
        store_.assign(window() + offset_ + 64, 0);
        std::size_t base = guard_;
        while (reinterpret_cast<std::uintptr_t>(store_.data() + base) % 64 != 0) ++base;
        first_ = base + offset_ - guard_;
    }

    std::vector<std::int16_t> store_;
    std::size_t size_, offset_, guard_;
    std::size_t first_ = 0; // start of the guarded window in store_
};

// Index of the first difference, or -1.
template <class A> long FirstDifference(const A& a, const A& b) {
    if (a.size() != b.size()) return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return -1;
}

inline std::vector<std::string> Variants() {
    std::vector<std::string> names{"scalar", "sse2"};
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) names.push_back("avx2");
    return names;
}

// Forces a variant for as long as it lives, and checks the library really switched: a comparison
// against the reference means nothing if both sides ran the same code.
class ForcedKernel {
public:
    explicit ForcedKernel(const std::string& name) {
        ::setenv("TAVELOLITE_ZVWAVE_KERNEL", name.c_str(), 1);
        EXPECT_EQ(std::string(ZvWaveKernelName()), name);
    }
    ~ForcedKernel() { ::unsetenv("TAVELOLITE_ZVWAVE_KERNEL"); }
    ForcedKernel(const ForcedKernel&) = delete;
    ForcedKernel& operator=(const ForcedKernel&) = delete;
};

} // namespace zvtest
