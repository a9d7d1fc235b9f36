/*
 * Turns a recording's header into its 1354 bytes and back, checks it, and converts its texts and
 * dates. Encoding and decoding use the same offsets, so a change to a field has to be made in
 * both. Decoding takes the numbers as they come; the separate check compares the signature and the
 * ranges, stops at the first problem and returns a record that can then be put into words. Texts
 * pass through code points between UTF-8 and Windows-1252, and dates through a day count from
 * 1970. The functions share only constants.
 */
#include "storage/WaveFileHeader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Shifts the low byte out first, so the file is the same whatever the host's byte order: 44100 in
// 32 bits becomes 44 AC 00 00. The caller must keep at plus the size of T within the header;
// ProtectTab, two bytes at 1352, ends exactly at 1354.
template <typename T> void Put(WaveFileHeaderBytes& b, std::size_t at, T value) {
    using U = std::make_unsigned_t<T>;
    // The bits go unchanged into an unsigned type, so negative values shift cleanly: -1 in 16 bits
    // is written as FF FF.
    U u;
    std::memcpy(&u, &value, sizeof u);
    for (std::size_t i = 0; i < sizeof u; ++i) b[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

template <typename T> T Get(std::span<const std::uint8_t, kWaveFileHeaderSize> b, std::size_t at) {
    using U = std::make_unsigned_t<T>;
    // Has to start at zero, because the bytes are ORed in one by one.
    U u = 0;
    // A 16-bit value is shifted as an int, so the outer cast brings it back to the field's width.
    for (std::size_t i = 0; i < sizeof u; ++i)
        u |= static_cast<U>(static_cast<U>(b[at + i]) << (8 * i));
    T value;
    std::memcpy(&value, &u, sizeof u);
    return value;
}

// The double travels as its raw 64 bits, so even a NaN or an infinity comes back as it was;
// FormatAutomationDate copes with those.
void PutDouble(WaveFileHeaderBytes& b, std::size_t at, double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    Put<std::int64_t>(b, at, static_cast<std::int64_t>(u));
}

double GetDouble(std::span<const std::uint8_t, kWaveFileHeaderSize> b, std::size_t at) {
    auto u = static_cast<std::uint64_t>(Get<std::int64_t>(b, at));
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

// Windows-1252 0x80..0x9F; the five unused codes map to the C1 controls, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Outside 0x80..0x9F a Windows-1252 byte equals its code point, so only that range needs the
// table: 0x80 gives U+20AC.
char32_t Cp1252ToCodePoint(std::uint8_t c) {
    if (c >= 0x80 && c < 0xA0) return kCp1252High[c - 0x80];
    return c;
}

// Gives -1 for a character the code page lacks and leaves the substitute to the caller. A C1
// control is found only where the table keeps it: U+0081 gives 0x81, but U+0085 gives -1, because
// byte 0x85 stands for U+2026.
int CodePointToCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp) return 0x80 + i;
    return -1;
}

// The first byte tells the length and each later one carries six bits: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at i; a malformed byte decodes as U+FFFD and is skipped alone.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    // The leading one bits give the length; a continuation byte in first place, or 0xF8 and above,
    // matches none and gets 0.
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    // Checking the length here keeps the loop below inside the text. A euro sign cut to E2 82
    // yields two U+FFFD, one for each byte.
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask drops the length bits of the first byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    char32_t cp = len == 1 ? b0 : b0 & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += len;
    return cp;
}

// Proleptic Gregorian day count from 1970-01-01 (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years run from March here, which puts the leap day last; January and February belong to the
    // year before.
    y -= m <= 2;
    // Taking off 399 first makes the division round down for negative years, so yoe stays within
    // 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Counts days from 1 March. For 30 December 1899 this is 275 + 29 = 304, and the result is
    // -25569.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil. Day 0 becomes 719468: era 4, year 369 of the era, day 306 of a
// year that began in March, so 1 January, and the last line moves 1969 on to 1970.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days passed so far out of the count, so that dividing by 365 does not run
    // into the next year too early.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// This is -25569: subtracted from a day count since 1970 it gives an automation day, and added to
// one it leads back.
const std::int64_t kAutomationEpochDays = DaysFromCivil(1899, 12, 30);

} // namespace

WaveFileHeaderBytes EncodeWaveFileHeader(const WaveFileHeader& h) {
    // The fields adjoin without gaps, so each byte is overwritten below. Put takes its width from
    // the member's type: widening a member would overwrite the start of the next field, while
    // DecodeWaveFileHeader names the widths itself.
    WaveFileHeaderBytes b{};
    std::copy(h.Signature.begin(), h.Signature.end(), b.begin() + HeaderOffset::Signature);
    Put(b, HeaderOffset::NoOfTracks, h.NoOfTracks);
    Put(b, HeaderOffset::SampleRate, h.SampleRate);
    Put(b, HeaderOffset::Reserved1, h.Reserved1);
    Put(b, HeaderOffset::BufferLength, h.BufferLength);
    Put(b, HeaderOffset::RecordMode, h.RecordMode);
    Put(b, HeaderOffset::PlaybackMode, h.PlaybackMode);
    Put(b, HeaderOffset::FrameSize, h.FrameSize);
    Put(b, HeaderOffset::StartFrame, h.StartFrame);
    Put(b, HeaderOffset::EndFrame, h.EndFrame);
    PutDouble(b, HeaderOffset::DateCreated, h.DateCreated);
    std::copy(h.Reserved2.begin(), h.Reserved2.end(), b.begin() + HeaderOffset::Reserved2);
    std::copy(h.Title.begin(), h.Title.end(), b.begin() + HeaderOffset::Title);
    std::copy(h.Author.begin(), h.Author.end(), b.begin() + HeaderOffset::Author);
    // Four parallel arrays with strides of 4 and 2 bytes: track 3 (t = 2) has its volume at 592
    // and its record setting at 1100.
    for (std::size_t t = 0; t < kHeaderTracks; ++t) {
        Put(b, HeaderOffset::TrackPlaybackVolume + 4 * t, h.TrackPlaybackVolume[t]);
        Put(b, HeaderOffset::TrackPlaybackPan + 4 * t, h.TrackPlaybackPan[t]);
        Put(b, HeaderOffset::TrackRecordSetting + 2 * t, h.TrackRecordSetting[t]);
        Put(b, HeaderOffset::TrackPlaybackSetting + 2 * t, h.TrackPlaybackSetting[t]);
    }
    Put(b, HeaderOffset::ProtectTab, h.ProtectTab);
    return b;
}

// Checks no value, so run CheckWaveFileHeader before relying on the result. The span has a fixed
// size: the caller must have all 1354 bytes, and deals with a shorter file itself.
WaveFileHeader DecodeWaveFileHeader(std::span<const std::uint8_t, kWaveFileHeaderSize> b) {
    WaveFileHeader h;
    std::copy_n(b.begin() + HeaderOffset::Signature, h.Signature.size(), h.Signature.begin());
    h.NoOfTracks = Get<std::int32_t>(b, HeaderOffset::NoOfTracks);
    h.SampleRate = Get<std::int32_t>(b, HeaderOffset::SampleRate);
    h.Reserved1 = Get<std::int32_t>(b, HeaderOffset::Reserved1);
    h.BufferLength = Get<std::int32_t>(b, HeaderOffset::BufferLength);
    h.RecordMode = Get<std::int32_t>(b, HeaderOffset::RecordMode);
    h.PlaybackMode = Get<std::int32_t>(b, HeaderOffset::PlaybackMode);
    h.FrameSize = Get<std::int32_t>(b, HeaderOffset::FrameSize);
    h.StartFrame = Get<std::int32_t>(b, HeaderOffset::StartFrame);
    h.EndFrame = Get<std::int32_t>(b, HeaderOffset::EndFrame);
    h.DateCreated = GetDouble(b, HeaderOffset::DateCreated);
    std::copy_n(b.begin() + HeaderOffset::Reserved2, h.Reserved2.size(), h.Reserved2.begin());
    std::copy_n(b.begin() + HeaderOffset::Title, h.Title.size(), h.Title.begin());
    std::copy_n(b.begin() + HeaderOffset::Author, h.Author.size(), h.Author.begin());
    for (std::size_t t = 0; t < kHeaderTracks; ++t) {
        h.TrackPlaybackVolume[t] = Get<std::int32_t>(b, HeaderOffset::TrackPlaybackVolume + 4 * t);
        h.TrackPlaybackPan[t] = Get<std::int32_t>(b, HeaderOffset::TrackPlaybackPan + 4 * t);
        h.TrackRecordSetting[t] = Get<std::int16_t>(b, HeaderOffset::TrackRecordSetting + 2 * t);
        h.TrackPlaybackSetting[t] =
            Get<std::int16_t>(b, HeaderOffset::TrackPlaybackSetting + 2 * t);
    }
    h.ProtectTab = Get<std::int16_t>(b, HeaderOffset::ProtectTab);
    return h;
}

bool IsAllowedSampleRate(std::int64_t rate) {
    return rate == 11025 || rate == 22050 || rate == 32000 || rate == 44100 || rate == 48000;
}

// Reports the first problem only. With 3 tracks and a FrameSize of 2 the result is FrameSize,
// value 2, track 3.
HeaderCheck CheckRecordingShape(std::int64_t noOfTracks, std::int64_t frameSize,
                                std::int64_t recordMode, std::int64_t playbackMode) {
    HeaderCheck c;
    auto fail = [&](HeaderProblem p, std::int64_t v) {
        c.problem = p;
        c.value = v;
        c.track = static_cast<int>(noOfTracks);
    };
    // The count is tested first, so a FrameSize is compared only with a count of 1 to 4, which
    // also fits the int in track.
    if (noOfTracks < 1 || noOfTracks > 4)
        fail(HeaderProblem::TrackCount, noOfTracks);
    else if (frameSize != noOfTracks)
        fail(HeaderProblem::FrameSize, frameSize);
    else if (recordMode != 1 && recordMode != 2)
        fail(HeaderProblem::RecordMode, recordMode);
    else if (playbackMode != 1 && playbackMode != 2)
        fail(HeaderProblem::PlaybackMode, playbackMode);
    // fail stores the count for each problem, but only the FrameSize message uses it; elsewhere
    // track would be read as a track number.
    if (c.problem != HeaderProblem::FrameSize) c.track = 0;
    return c;
}

HeaderCheck CheckWaveFileHeader(const WaveFileHeader& h, const WaveFileSignature& signature,
                                std::int64_t fileLength) {
    HeaderCheck c;
    // Comes first, since the other fields mean nothing in a file of another kind.
    if (h.Signature != signature) {
        c.problem = HeaderProblem::Signature;
        return c;
    }
    c = CheckRecordingShape(h.NoOfTracks, h.FrameSize, h.RecordMode, h.PlaybackMode);
    if (!c.ok()) return c;
    if (!IsAllowedSampleRate(h.SampleRate)) {
        c.problem = HeaderProblem::SampleRate;
        c.value = h.SampleRate;
        return c;
    }
    // All 64 slots are checked, although a recording has at most 4 tracks, so a bad value in an
    // unused slot also refuses the file.
    for (int t = 0; t < kHeaderTracks; ++t) {
        auto fail = [&](HeaderProblem p, std::int64_t v) {
            c.problem = p;
            c.track = t + 1;
            c.value = v;
        };
        if (h.TrackPlaybackPan[t] < -32 || h.TrackPlaybackPan[t] > 32)
            fail(HeaderProblem::Pan, h.TrackPlaybackPan[t]);
        else if (h.TrackPlaybackVolume[t] < 0 || h.TrackPlaybackVolume[t] > 512)
            fail(HeaderProblem::Volume, h.TrackPlaybackVolume[t]);
        else if (h.TrackRecordSetting[t] != 0 && h.TrackRecordSetting[t] != -1)
            fail(HeaderProblem::RecordSetting, h.TrackRecordSetting[t]);
        else if (h.TrackPlaybackSetting[t] != 0 && h.TrackPlaybackSetting[t] != -1)
            fail(HeaderProblem::PlaybackSetting, h.TrackPlaybackSetting[t]);
        if (!c.ok()) return c;
    }
    // The default of -1 passes here, as does a length of exactly 2147483647.
    if (fileLength > kMaxRecordingFileBytes) {
        c.problem = HeaderProblem::TooLarge;
        c.value = fileLength;
    }
    return c;
}

// The texts begin with "it" or "its", to follow words of the caller's that name the file.
std::string DescribeHeaderProblem(const HeaderCheck& c) {
    const std::string track = std::to_string(c.track);
    const std::string value = std::to_string(c.value);
    switch (c.problem) {
    case HeaderProblem::None:
        return "it is a valid recording";
    case HeaderProblem::Unreadable:
        return "it cannot be read" + (c.detail.empty() ? std::string() : " (" + c.detail + ")");
    case HeaderProblem::Short:
        return "it is shorter than a recording's header (" + value + " of " +
               std::to_string(kWaveFileHeaderSize) + " bytes)";
    case HeaderProblem::Signature:
        return "it does not start with a recording's signature";
    case HeaderProblem::TrackCount:
        return "its header gives " + value + " tracks (1 to 4 are possible)";
    case HeaderProblem::FrameSize:
        return "its header gives a FrameSize of " + value + " (it must equal the track count, " +
               track + ")";
    case HeaderProblem::RecordMode:
        return "its header gives a RecordMode of " + value + " (1 mono or 2 stereo are possible)";
    case HeaderProblem::PlaybackMode:
        return "its header gives a PlaybackMode of " + value + " (1 mono or 2 stereo are possible)";
    case HeaderProblem::SampleRate:
        return "its header gives a sample rate of " + value +
               " Hz (11025, 22050, 32000, 44100 or 48000 are possible)";
    case HeaderProblem::Volume:
        return "its header gives track " + track + " a volume of " + value +
               " (0 to 512 are possible)";
    case HeaderProblem::Pan:
        return "its header gives track " + track + " a pan of " + value +
               " (-32 to 32 are possible)";
    case HeaderProblem::RecordSetting:
        return "its header gives track " + track + " a record setting of " + value +
               " (only on or off are possible)";
    case HeaderProblem::PlaybackSetting:
        return "its header gives track " + track + " a playback setting of " + value +
               " (only on or off are possible)";
    case HeaderProblem::TooLarge:
        return "it is " + value +
               " bytes long, past the largest size a recording can have (2 GB, " +
               std::to_string(kMaxRecordingFileBytes) + " bytes)";
    }
    // Reached only by a value outside the enumeration. Without a default label, compilers can warn
    // when a new problem has no text.
    return "its header is damaged";
}

// A text shorter than 20 characters counts as padded with spaces, and anything past the twentieth
// is ignored.
WaveFileSignature ScrambleSignatureText(std::string_view text) {
    // Fixed for all time: files are recognised by these bytes. A 32-bit linear congruential
    // generator from a fixed seed; each draw is scaled to 0..255 by its top eight bits.
    std::uint32_t state = 0x5A565746u;
    WaveFileSignature out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        const int drawn = static_cast<int>(state >> 24);
        const int code = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
        // Both numbers lie in 0..255, so the distance fits a byte: 90 against a draw of 200 gives
        // 110. The sign is lost, so the text cannot be recovered; files are compared with a
        // freshly made signature instead.
        out[i] = static_cast<std::uint8_t>(std::abs(code - drawn));
    }
    return out;
}

const WaveFileSignature& RecordingFileSignature() {
    // Made on the first call and kept, so the returned reference stays valid. The text is exactly
    // 20 characters, trailing spaces included.
    static const WaveFileSignature signature = ScrambleSignatureText("Zavrin Wave File    ");
    return signature;
}

std::string Cp1252ToUtf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (auto c : bytes) AppendUtf8(out, Cp1252ToCodePoint(c));
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        // NextCodePoint moves i on, hence the loop without a step. Its U+FFFD is not in the code
        // page either, so malformed bytes also end as "?".
        const int c = CodePointToCp1252(NextCodePoint(utf8, i));
        out += static_cast<char>(c < 0 ? '?' : c);
    }
    return out;
}

HeaderText EncodeHeaderText(std::string_view utf8) {
    HeaderText text;
    text.fill(' ');
    // Converting before cutting makes the limit count characters, so none is split in the middle.
    const std::string bytes = Utf8ToCp1252(utf8);
    std::copy_n(bytes.begin(), std::min(bytes.size(), text.size()), text.begin());
    return text;
}

std::string DecodeHeaderText(const HeaderText& text) {
    // Trims before converting, while a character is still one byte. A text of spaces alone ends
    // with first equal to last and gives an empty string; zero bytes are not trimmed.
    std::size_t first = 0, last = text.size();
    while (first < last && text[first] == ' ') ++first;
    while (last > first && text[last - 1] == ' ') --last;
    return Cp1252ToUtf8(std::span<const std::uint8_t>(text.data() + first, last - first));
}

double AutomationDateFromUnix(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    localtime_r(&t, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. Local 06:00 on 1 January
    // 1970 gives day 25569, and the fraction makes it 25569.25.
    const std::int64_t days =
        DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday)) -
        kAutomationEpochDays;
    const int secondOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return static_cast<double>(days) + secondOfDay / 86400.0;
}

double AutomationDateNow() {
    const auto now = std::chrono::system_clock::now();
    return AutomationDateFromUnix(
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
}

std::string FormatAutomationDate(double date) {
    // NaN would pass the size comparison, so it needs its own test. The limit, about 8200 years
    // either way, keeps the conversion to an integer and the year within range.
    if (!std::isfinite(date) || std::fabs(date) > 3.0e6) return "unknown";
    // Dates before the epoch count their fraction forward from the day, as automation dates do.
    const double whole = std::trunc(date);
    std::int64_t days = static_cast<std::int64_t>(whole);
    // Rounds, because most times of day have no exact binary fraction and cutting could lose a
    // second. For 25569.75 this gives 64800, printed as 1970-01-01T18:00:00.
    std::int64_t seconds = std::llround(std::fabs(date - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        days += date >= 0 ? 1 : -1;
    }
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(days + kAutomationEpochDays, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld",
                  static_cast<long long>(y), m, d, static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return buf;
}
