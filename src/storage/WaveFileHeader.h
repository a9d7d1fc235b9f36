#pragma once

// The recording file's header: its fields, their byte layout and the checks a header must
// pass. Knows nothing of the engine; the engine fills and reads these records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::size_t kWaveFileHeaderSize = 1354;
// Frames start here; the bytes between the header and this offset are never used.
inline constexpr std::int64_t kFirstFrameOffset = 3000;
// Positions in a recording file are signed 32-bit byte offsets.
inline constexpr std::int64_t kMaxRecordingFileBytes = 2147483647;
inline constexpr int kHeaderTracks = 64;
inline constexpr std::size_t kHeaderTextLength = 256;

using WaveFileSignature = std::array<std::uint8_t, 20>;
using HeaderText = std::array<std::uint8_t, kHeaderTextLength>;
using WaveFileHeaderBytes = std::array<std::uint8_t, kWaveFileHeaderSize>;

struct WaveFileHeader {
    WaveFileSignature Signature{};
    std::int32_t NoOfTracks = 0;
    std::int32_t SampleRate = 0;
    std::int32_t Reserved1 = 0;
    std::int32_t BufferLength = 0;
    std::int32_t RecordMode = 0;
    std::int32_t PlaybackMode = 0;
    std::int32_t FrameSize = 0;
    std::int32_t StartFrame = 0;
    std::int32_t EndFrame = 0;
    double DateCreated = 0.0;
    std::array<std::uint8_t, 8> Reserved2{};
    HeaderText Title{};
    HeaderText Author{};
    std::array<std::int32_t, kHeaderTracks> TrackPlaybackVolume{};
    std::array<std::int32_t, kHeaderTracks> TrackPlaybackPan{};
    std::array<std::int16_t, kHeaderTracks> TrackRecordSetting{};
    std::array<std::int16_t, kHeaderTracks> TrackPlaybackSetting{};
    std::int16_t ProtectTab = 0;
};

// Byte offsets of the fields, little-endian whatever the host.
namespace HeaderOffset {
inline constexpr std::size_t Signature = 0;
inline constexpr std::size_t NoOfTracks = 20;
inline constexpr std::size_t SampleRate = 24;
inline constexpr std::size_t Reserved1 = 28;
inline constexpr std::size_t BufferLength = 32;
inline constexpr std::size_t RecordMode = 36;
inline constexpr std::size_t PlaybackMode = 40;
inline constexpr std::size_t FrameSize = 44;
inline constexpr std::size_t StartFrame = 48;
inline constexpr std::size_t EndFrame = 52;
inline constexpr std::size_t DateCreated = 56;
inline constexpr std::size_t Reserved2 = 64;
inline constexpr std::size_t Title = 72;
inline constexpr std::size_t Author = 328;
inline constexpr std::size_t TrackPlaybackVolume = 584;
inline constexpr std::size_t TrackPlaybackPan = 840;
inline constexpr std::size_t TrackRecordSetting = 1096;
inline constexpr std::size_t TrackPlaybackSetting = 1224;
inline constexpr std::size_t ProtectTab = 1352;
} // namespace HeaderOffset

WaveFileHeaderBytes EncodeWaveFileHeader(const WaveFileHeader& header);
WaveFileHeader DecodeWaveFileHeader(std::span<const std::uint8_t, kWaveFileHeaderSize> bytes);

// Why a header is not a usable recording's; None when it is.
enum class HeaderProblem {
    None,
    Unreadable, // the file could not be opened or read
    Short,      // the file ends inside the header
    Signature,
    TrackCount,
    FrameSize,    // not the track count
    RecordMode,   // neither 1 (mono) nor 2 (stereo)
    PlaybackMode, // neither 1 (mono) nor 2 (stereo)
    SampleRate,
    Volume,
    Pan,
    RecordSetting,
    PlaybackSetting,
    TooLarge, // the file is longer than a recording's byte offsets can reach
};

struct HeaderCheck {
    HeaderProblem problem = HeaderProblem::None;
    int track = 0;          // 1..64 for the per-track problems; the track count for FrameSize
    std::int64_t value = 0; // the offending value
    std::string detail;     // the system's reason for Unreadable
    bool ok() const { return problem == HeaderProblem::None; }
};

// fileLength, when known (not -1), is the length of the file the header starts: a file whose
// frames reach past kMaxRecordingFileBytes is no recording this format can hold.
HeaderCheck CheckWaveFileHeader(const WaveFileHeader& header, const WaveFileSignature& signature,
                                std::int64_t fileLength = -1);
// The shape every pass relies on: 1 to 4 tracks, a FrameSize equal to the track count, and
// record and playback modes 1 (mono) or 2 (stereo). Part of CheckWaveFileHeader.
HeaderCheck CheckRecordingShape(std::int64_t noOfTracks, std::int64_t frameSize,
                                std::int64_t recordMode, std::int64_t playbackMode);
// One sentence saying why the file is not a recording, for messages on the command line.
std::string DescribeHeaderProblem(const HeaderCheck& check);

bool IsAllowedSampleRate(std::int64_t rate);

// The signature every recording file starts with: the scrambled form of the signature text.
const WaveFileSignature& RecordingFileSignature();
WaveFileSignature ScrambleSignatureText(std::string_view text);

// Title and Author: UTF-8 in the program, Windows-1252 in the file, padded with spaces and cut
// at 256 characters; a character the code page lacks becomes "?". Decoding trims spaces.
HeaderText EncodeHeaderText(std::string_view utf8);
std::string DecodeHeaderText(const HeaderText& text);
std::string Cp1252ToUtf8(std::span<const std::uint8_t> bytes);
std::string Utf8ToCp1252(std::string_view utf8);

// Automation dates: days since 30 December 1899, the fraction the time of day (local time).
double AutomationDateNow();
double AutomationDateFromUnix(std::int64_t unixSeconds);
// "YYYY-MM-DDTHH:MM:SS" of the local time the date stands for.
std::string FormatAutomationDate(double date);
