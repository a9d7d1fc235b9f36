#include "storage/WaveFileHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes little-endian values by hand so the fixture does not depend on the encoder under test.
void PutLE(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::vector<std::uint8_t> HandBuiltHeader() {
    std::vector<std::uint8_t> b(1354, 0);
    const auto& sig = RecordingFileSignature();
    std::memcpy(b.data(), sig.data(), 20);
    PutLE(b, 20, 3, 4);          // tracks
    PutLE(b, 24, 22050, 4);      // rate
    PutLE(b, 28, 0, 4);          // reserved
    PutLE(b, 32, 99999, 4);      // buffer length
    PutLE(b, 36, 1, 4);          // record mode
    PutLE(b, 40, 2, 4);          // playback mode
    PutLE(b, 44, 3, 4);          // frame size
    PutLE(b, 48, 1234, 4);       // start frame
    PutLE(b, 52, 0xFFFFFFFF, 4); // end frame -1
    double date = 46371.25;      // 2026-12-15 06:00
    std::uint64_t bits;
    std::memcpy(&bits, &date, 8);
    PutLE(b, 56, bits, 8);
    std::memset(b.data() + 72, ' ', 256);
    std::memcpy(b.data() + 72, "  Caf\xE9 \x80", 8); // "  Café €" in Windows-1252
    std::memset(b.data() + 328, ' ', 256);
    std::memcpy(b.data() + 328, "Someone", 7);
    for (int t = 0; t < 64; ++t) {
        PutLE(b, 584 + 4 * t, static_cast<std::uint64_t>(t * 8), 4); // volumes 0..504
        PutLE(b, 840 + 4 * t, static_cast<std::uint64_t>(static_cast<std::int64_t>(t % 65 - 32)),
              4);
        PutLE(b, 1096 + 2 * t, t == 2 ? 0xFFFF : 0, 2);
        PutLE(b, 1224 + 2 * t, t < 2 ? 0xFFFF : 0, 2);
    }
    PutLE(b, 1352, 0xFFFF, 2);
    return b;
}

WaveFileHeader Decode(const std::vector<std::uint8_t>& b) {
    return DecodeWaveFileHeader(
        std::span<const std::uint8_t, kWaveFileHeaderSize>(b.data(), kWaveFileHeaderSize));
}

} // namespace

TEST(WaveFileHeader, SignatureBytesNeverChange) {
    const WaveFileSignature pinned = {0x65, 0x0F, 0x0C, 0x02, 0x56, 0x30, 0x0C, 0xA2, 0x03, 0x86,
                                      0x7C, 0x0B, 0x08, 0x3C, 0x4D, 0x1A, 0x44, 0x1F, 0x65, 0xC3};
    EXPECT_EQ(RecordingFileSignature(), pinned);
}

TEST(WaveFileHeader, DecodesEveryFieldAtItsDocumentedOffset) {
    const auto bytes = HandBuiltHeader();
    const WaveFileHeader h = Decode(bytes);
    EXPECT_EQ(h.Signature, RecordingFileSignature());
    EXPECT_EQ(h.NoOfTracks, 3);
    EXPECT_EQ(h.SampleRate, 22050);
    EXPECT_EQ(h.BufferLength, 99999);
    EXPECT_EQ(h.RecordMode, 1);
    EXPECT_EQ(h.PlaybackMode, 2);
    EXPECT_EQ(h.FrameSize, 3);
    EXPECT_EQ(h.StartFrame, 1234);
    EXPECT_EQ(h.EndFrame, -1);
    EXPECT_DOUBLE_EQ(h.DateCreated, 46371.25);
    EXPECT_EQ(DecodeHeaderText(h.Title), "Caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(DecodeHeaderText(h.Author), "Someone");
    for (int t = 0; t < 64; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(h.TrackPlaybackVolume[t], t * 8);
        EXPECT_EQ(h.TrackPlaybackPan[t], t % 65 - 32);
        EXPECT_EQ(h.TrackRecordSetting[t], t == 2 ? -1 : 0);
        EXPECT_EQ(h.TrackPlaybackSetting[t], t < 2 ? -1 : 0);
    }
    EXPECT_EQ(h.ProtectTab, -1);
    EXPECT_TRUE(CheckWaveFileHeader(h, RecordingFileSignature()).ok());

    // And back: the encoder reproduces the hand-built bytes exactly.
    const auto again = EncodeWaveFileHeader(h);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin()));
}

TEST(WaveFileHeader, ChecksTable) {
    struct Case {
        const char* name;
        std::size_t offset;
        std::uint64_t value;
        int width;
        HeaderProblem problem;
        int track;
    };
    const Case cases[] = {
        {"signature last byte", 19, 0x00, 1, HeaderProblem::Signature, 0},
        {"signature first byte", 0, 0x66, 1, HeaderProblem::Signature, 0},
        {"no tracks", 20, 0, 4, HeaderProblem::TrackCount, 0},
        {"five tracks", 20, 5, 4, HeaderProblem::TrackCount, 0},
        {"96000 Hz", 24, 96000, 4, HeaderProblem::SampleRate, 0},
        {"47999 Hz", 24, 47999, 4, HeaderProblem::SampleRate, 0},
        // The shape every pass relies on; the problem names the track count beside the frame size.
        {"frame size 0", 44, 0, 4, HeaderProblem::FrameSize, 3},
        {"frame size 4 for 3 tracks", 44, 4, 4, HeaderProblem::FrameSize, 3},
        {"frame size -1", 44, 0xFFFFFFFF, 4, HeaderProblem::FrameSize, 3},
        {"record mode 0", 36, 0, 4, HeaderProblem::RecordMode, 0},
        {"record mode 3", 36, 3, 4, HeaderProblem::RecordMode, 0},
        {"playback mode 0", 40, 0, 4, HeaderProblem::PlaybackMode, 0},
        {"playback mode -1", 40, 0xFFFFFFFF, 4, HeaderProblem::PlaybackMode, 0},
        {"pan 33 in track 64", 840 + 4 * 63, 33, 4, HeaderProblem::Pan, 64},
        {"pan -33 in track 1", 840, static_cast<std::uint64_t>(-33), 4, HeaderProblem::Pan, 1},
        {"volume 513 in track 64", 584 + 4 * 63, 513, 4, HeaderProblem::Volume, 64},
        {"record setting 1", 1096 + 2 * 5, 1, 2, HeaderProblem::RecordSetting, 6},
        {"playback setting 1", 1224 + 2 * 63, 1, 2, HeaderProblem::PlaybackSetting, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = HandBuiltHeader();
        PutLE(bytes, c.offset, c.value, c.width);
        const HeaderCheck check = CheckWaveFileHeader(Decode(bytes), RecordingFileSignature());
        EXPECT_EQ(check.problem, c.problem);
        EXPECT_EQ(check.track, c.track);
        EXPECT_FALSE(DescribeHeaderProblem(check).empty());
    }
    // The field and its value are in the reason.
    auto damaged = HandBuiltHeader();
    PutLE(damaged, 44, 100, 4);
    EXPECT_EQ(DescribeHeaderProblem(CheckWaveFileHeader(Decode(damaged), RecordingFileSignature())),
              "its header gives a FrameSize of 100 (it must equal the track count, 3)");
    damaged = HandBuiltHeader();
    PutLE(damaged, 40, 7, 4);
    EXPECT_EQ(DescribeHeaderProblem(CheckWaveFileHeader(Decode(damaged), RecordingFileSignature())),
              "its header gives a PlaybackMode of 7 (1 mono or 2 stereo are possible)");
    // The limits themselves are valid.
    auto bytes = HandBuiltHeader();
    PutLE(bytes, 584, 512, 4);
    PutLE(bytes, 840, 32, 4);
    PutLE(bytes, 20, 4, 4);
    PutLE(bytes, 44, 4, 4);
    PutLE(bytes, 36, 2, 4);
    PutLE(bytes, 24, 44100, 4);
    EXPECT_TRUE(CheckWaveFileHeader(Decode(bytes), RecordingFileSignature()).ok());
    // The rate of every sound server today: a widening, nothing else of the header changes.
    PutLE(bytes, 24, 48000, 4);
    EXPECT_TRUE(CheckWaveFileHeader(Decode(bytes), RecordingFileSignature()).ok());
}

TEST(WaveFileHeader, TextsArePaddedCutTrimmedAndInWindows1252) {
    const HeaderText longTitle = EncodeHeaderText(std::string(300, 'x'));
    EXPECT_EQ(DecodeHeaderText(longTitle), std::string(256, 'x'));

    const HeaderText padded = EncodeHeaderText("  My Song  ");
    EXPECT_EQ(padded[0], ' ');
    EXPECT_EQ(padded[2], 'M');
    EXPECT_EQ(padded[255], ' ');
    EXPECT_EQ(DecodeHeaderText(padded), "My Song");

    const HeaderText accented =
        EncodeHeaderText("Caf\xC3\xA9 \xE2\x82\xAC \xE2\x9C\x93"); // "Café € ✓"
    EXPECT_EQ(accented[3], 0xE9);
    EXPECT_EQ(accented[5], 0x80);
    EXPECT_EQ(accented[7], '?');
    EXPECT_EQ(DecodeHeaderText(accented), "Caf\xC3\xA9 \xE2\x82\xAC ?");

    // A title of 256 characters that are each two bytes in UTF-8 still fits: the cut counts
    // characters.
    std::string wide;
    for (int i = 0; i < 300; ++i) wide += "\xC3\xA9";
    const HeaderText cut = EncodeHeaderText(wide);
    EXPECT_EQ(cut[255], 0xE9);
    EXPECT_EQ(DecodeHeaderText(cut).size(), 512u);

    EXPECT_EQ(DecodeHeaderText(EncodeHeaderText("")), "");
}

TEST(WaveFileHeader, AutomationDates) {
    EXPECT_EQ(FormatAutomationDate(0.0), "1899-12-30T00:00:00");
    EXPECT_EQ(FormatAutomationDate(46371.25), "2026-12-15T06:00:00");
    EXPECT_EQ(FormatAutomationDate(2.5), "1900-01-01T12:00:00");
    // Now, read back, is today.
    const double now = AutomationDateNow();
    EXPECT_GT(now, 46000.0);
    EXPECT_LT(now, 60000.0);
}
