// The pieces an undo journal is made of: the hash that checks it, whichever pieces a stream comes
// in, and the kept tracks of frames put back where they were taken from.

#include "storage/ZvUndoJournalFormat.h"

#include <gtest/gtest.h>

#include <random>

using namespace zvjournal;

// Pins down two pieces of the journal format with seeded or computed data, so a failure repeats. A
// Hasher is fed random pieces and its Value compared with HashOf over the whole; a change of
// content, length or seed must then give another hash. KeepTracks copies the masked tracks out of
// interleaved two-byte samples, and PutTracks writes that compact copy over a second buffer, which
// is checked byte by byte.
TEST(UndoJournalFormat, TheHashIsTheSameWhateverPiecesTheBytesComeIn) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(100003);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    const std::uint64_t whole = HashOf(bytes, 3);
    for (int round = 0; round < 20; ++round) {
        Hasher h(3);
        for (std::size_t at = 0; at < bytes.size();) {
            // Pieces run from 0 to 22 bytes, so empty ones and odd lengths are fed too.
            const std::size_t n = std::min<std::size_t>(random() % 23, bytes.size() - at);
            h.Add(bytes.data() + at, n);
            at += n;
        }
        EXPECT_EQ(h.Value(), whole);
    }
    // Any byte, the length and the seed tell.
    auto changed = bytes;
    changed[54321] ^= 0x10;
    EXPECT_NE(HashOf(changed, 3), whole);
    EXPECT_NE(HashOf(std::span(bytes).first(bytes.size() - 1), 3), whole);
    EXPECT_NE(HashOf(bytes, 4), whole);
    EXPECT_NE(HashOf(std::vector<std::uint8_t>(8, 0)), HashOf(std::vector<std::uint8_t>(9, 0)));
}

TEST(UndoJournalFormat, KeptTracksGoBackWhereTheyCameFromAndNowhereElse) {
    for (int frameSize = 1; frameSize <= 4; ++frameSize)
        for (std::uint32_t tracks = 1; tracks <= AllTracks(frameSize); ++tracks) {
            SCOPED_TRACE(std::to_string(frameSize) + " tracks, mask " + std::to_string(tracks));
            const std::size_t frames = 37;
            std::vector<std::uint8_t> old(frames * 2 * frameSize), now(old.size());
            for (std::size_t i = 0; i < old.size(); ++i) {
                old[i] = static_cast<std::uint8_t>(i * 7 + 1);
                now[i] = static_cast<std::uint8_t>(i * 13 + 5);
            }
            std::vector<std::uint8_t> kept;
            KeepTracks(old, frameSize, tracks, kept);
            // With 3 tracks and mask 5, tracks 0 and 2 are kept: 37 * 2 * 2 = 148 bytes of 222.
            EXPECT_EQ(kept.size(), frames * 2 * std::popcount(tracks));
            auto back = now;
            PutTracks(back, frameSize, tracks, kept);
            for (std::size_t i = 0; i < back.size(); ++i) {
                // Two bytes per sample: with 3 tracks, byte 8 is in sample 4, which belongs to
                // track 1.
                const int track = static_cast<int>(i / 2 % frameSize);
                ASSERT_EQ(back[i], (tracks >> track & 1u) ? old[i] : now[i]) << "byte " << i;
            }
        }
}
