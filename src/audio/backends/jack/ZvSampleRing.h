#pragma once

// A ring of 16-bit frames between one producer thread and one consumer thread, without a lock:
// the JACK process callback on one side (which must never wait), the thread that serves the
// device's queue on the other. Each side sees the free or filled part as at most two spans
// (the second where the ring wraps), fills or empties them, then publishes how many frames it
// moved. The positions only grow (64 bits do not wrap in any run), so full and empty never
// look alike.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zvaudio::detail {

class ZvSampleRing {
public:
    // Room for at least `frames` frames of `channels` samples each.
    ZvSampleRing(std::size_t frames, std::size_t channels) : channels_(channels) {
        std::size_t n = 1;
        while (n < frames) n <<= 1;
        frames_ = n;
        samples_.assign(frames_ * channels_, 0);
    }
    ZvSampleRing(const ZvSampleRing&) = delete;
    ZvSampleRing& operator=(const ZvSampleRing&) = delete;

    std::size_t Capacity() const { return frames_; }
    std::size_t Channels() const { return channels_; }

    // Up to two spans of frames, `first` then `second`.
    struct Spans {
        std::int16_t* first = nullptr;
        std::size_t firstFrames = 0;
        std::int16_t* second = nullptr;
        std::size_t secondFrames = 0;
        std::size_t Frames() const { return firstFrames + secondFrames; }
    };

    // The producer's side.
    std::size_t Space() const {
        return frames_ -
               (write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
    }
    Spans Free(std::size_t atMost) {
        return Make(write_.load(std::memory_order_relaxed), std::min(atMost, Space()));
    }
    void Produced(std::size_t frames) {
        write_.store(write_.load(std::memory_order_relaxed) + frames, std::memory_order_release);
    }

    // The consumer's side.
    std::size_t Filled() const {
        return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
    }
    Spans Held(std::size_t atMost) {
        return Make(read_.load(std::memory_order_relaxed), std::min(atMost, Filled()));
    }
    void Consumed(std::size_t frames) {
        read_.store(read_.load(std::memory_order_relaxed) + frames, std::memory_order_release);
    }
    // How many frames have gone in, and come out, since the ring was made.
    std::uint64_t WriteCount() const { return write_.load(std::memory_order_acquire); }
    std::uint64_t ReadCount() const { return read_.load(std::memory_order_acquire); }
    // Drops everything held: the consumer's call (what the producer adds meanwhile stays).
    void Clear() { read_.store(write_.load(std::memory_order_acquire), std::memory_order_release); }

private:
    Spans Make(std::uint64_t at, std::size_t frames) {
        Spans s;
        const std::size_t start = static_cast<std::size_t>(at & (frames_ - 1));
        s.first = samples_.data() + start * channels_;
        s.firstFrames = std::min(frames, frames_ - start);
        s.second = samples_.data();
        s.secondFrames = frames - s.firstFrames;
        return s;
    }

    std::size_t frames_ = 0;
    std::size_t channels_;
    std::vector<std::int16_t> samples_;
    std::atomic<std::uint64_t> write_{0};
    std::atomic<std::uint64_t> read_{0};
};

} // namespace zvaudio::detail
