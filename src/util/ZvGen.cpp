/*
 * Helpers for path texts, byte arrays, errors and text files, with no state kept between calls.
 * The path methods work on the text alone; CreateDirectory and SaveText are the ones that touch
 * the disk. Separators and drive handling come from the platform constants, so one body serves
 * systems with and without drives.
 */
#include "util/ZvGen.h"
#include "util/ZvPlatform.h"

#include <cerrno>
#include <fstream>
#include <sys/stat.h>
#include <system_error>

#ifdef _WIN32
#include <direct.h>
#endif

using zvplatform::kDriveSeparator;
using zvplatform::kHasDrives;
using zvplatform::kPathSeparator;

namespace {

bool IsDirSeparator(char c) { return c == kPathSeparator || (kHasDrives && c == kDriveSeparator); }

bool DirectoryExists(const std::string& path) {
    // A link to a directory counts as one, since stat follows links. A path that cannot be
    // examined counts as missing.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The result is dropped, so a failure shows only when the directory is used.
void MakeDirectory(const std::string& path) {
#ifdef _WIN32
    _mkdir(path.c_str());
#else
    ::mkdir(path.c_str(), 0777);
#endif
}

} // namespace

// An empty path becomes a lone separator, which is the root on systems without drives.
std::string ZvGen::PathSlash(const std::string& PathName) {
    if (!PathName.empty() && PathName.back() == kPathSeparator) return PathName;
    return PathName + kPathSeparator;
}

// Removes one separator at most: with '/', "a//" becomes "a/", and "/" becomes empty.
std::string ZvGen::PathUnslash(const std::string& PathName) {
    if (!PathName.empty() && PathName.back() == kPathSeparator)
        return PathName.substr(0, PathName.size() - 1);
    return PathName;
}

std::string ZvGen::FirstSlash(const std::string& PathName) {
    if (!PathName.empty() && PathName.front() == kPathSeparator) return PathName;
    return kPathSeparator + PathName;
}

std::string ZvGen::FullPathSlash(const std::string& PathName) {
    // A single character is taken as a drive letter where there are drives.
    if (kHasDrives && PathName.size() == 1) return PathName + kDriveSeparator + kPathSeparator;
    return PathSlash(PathName);
}

std::string ZvGen::FullPathUnSlash(const std::string& PathName) {
    if (kHasDrives && PathName.size() == 1) return PathName + kDriveSeparator;
    return PathUnslash(PathName);
}

std::string ZvGen::ParseDir(const std::string& PathName) {
    // The test comes before the decrement, so the unsigned index reaches 0 and stops without
    // wrapping. "/music/a" gives "/music"; "/a" and "a" both give an empty text.
    for (std::size_t i = PathName.size(); i-- > 0;)
        if (IsDirSeparator(PathName[i])) return PathName.substr(0, i);
    return {};
}

std::string ZvGen::ParseFile(const std::string& PathName) {
    for (std::size_t i = PathName.size(); i-- > 0;)
        if (IsDirSeparator(PathName[i])) return PathName.substr(i + 1);
    return PathName;
}

std::string ZvGen::ParseExt(const std::string& file_name) {
    const auto dot = file_name.find('.');
    // Cuts at the first dot: "take.1.wav" gives "1.wav". Without a dot the result is three spaces,
    // not an empty text.
    return dot == std::string::npos ? std::string("   ") : file_name.substr(dot + 1);
}

std::string ZvGen::ParsePrefix(const std::string& file_name) {
    return file_name.substr(0, file_name.find('.'));
}

// For a bare name the search gives npos, and adding 1 wraps to 0, so the whole text is kept.
std::string ZvGen::ParseFileName(const std::string& PathName) {
    // Only the last part of the path names the file: a dot in a folder's name (the recordings
    // live under ~/.local) must not end the name.
    const std::string file = PathName.substr(PathName.find_last_of(kPathSeparator) + 1);
    return file.substr(0, file.find('.'));
}

// Adds to C without clearing it. Empty parts are kept: "a//b" split at '/' gives "a", "" and "b",
// and an empty text gives one empty part.
void ZvGen::ParsePath(const std::string& PathName, char Separator, std::vector<std::string>& C) {
    std::size_t start = 0;
    for (;;) {
        const auto at = PathName.find(Separator, start);
        if (at == std::string::npos) {
            C.push_back(PathName.substr(start));
            return;
        }
        C.push_back(PathName.substr(start, at - start));
        start = at + 1;
    }
}

void ZvGen::CreateDirectory(const std::string& NewDir) {
    // The part before the first separator is a drive where there are drives, and the root of
    // an absolute path here; both exist. A relative path starts with its first folder.
    std::size_t scan = 0;
    const auto first = NewDir.find(kPathSeparator);
    if (first != std::string::npos && (first == 0 || kHasDrives)) scan = first + 1;
    // Makes parents before children, since one call creates one level. "/a/b" tries "/a", then
    // "/a/b"; a separator at the end brings scan to the size and ends the loop.
    while (scan < NewDir.size()) {
        const auto next = NewDir.find(kPathSeparator, scan);
        const std::string level = next == std::string::npos ? NewDir : NewDir.substr(0, next);
        if (!DirectoryExists(level)) MakeDirectory(level);
        if (next == std::string::npos) break;
        scan = next + 1;
    }
}

std::string ZvGen::GetWindowsDir() { return {}; }

void ZvGen::StringToByteArray(int pSize, const std::string& pChar, std::vector<std::uint8_t>& pBuffer) {
    if (pChar.empty()) throw std::invalid_argument("StringToByteArray: no character given");
    // Only the first character is used: size 3 with "AB" gives three times 'A'. A negative size
    // gives an empty array.
    pBuffer.assign(static_cast<std::size_t>(std::max(pSize, 0)), static_cast<std::uint8_t>(pChar[0]));
}

void ZvGen::CopyByteArray(std::vector<std::uint8_t>& pBuffer1, const std::vector<std::uint8_t>& pBuffer2,
                          int pStart, int pSize) {
    if (pSize < 0) throw std::out_of_range("CopyByteArray: negative size");
    // The target is overwritten before the source range is checked, so it is changed even when the
    // copy throws. It must not be the same vector as the source.
    pBuffer1.assign(static_cast<std::size_t>(pSize), 0);
    for (int i = 0; i < pSize; ++i) {
        // Start 2 and size 2 on {10, 20, 30} give {20, 30}. The wider type keeps a large start
        // from overflowing.
        const long long from = static_cast<long long>(pStart) + i; // 1-based index into pBuffer2
        if (from < 1 || from > static_cast<long long>(pBuffer2.size()))
            throw std::out_of_range("CopyByteArray: source range outside the array");
        pBuffer1[static_cast<std::size_t>(i)] = pBuffer2[static_cast<std::size_t>(from - 1)];
    }
}

void ZvGen::DuplicateByteArray(std::vector<std::uint8_t>& pBuffer1, const std::vector<std::uint8_t>& pBuffer2) {
    pBuffer1 = pBuffer2;
}

void ZvGen::RaiseError(std::int32_t pErrNo, const std::string& pModule, const std::string& pMessage) {
    // Added as unsigned, because the signed sum could overflow: 5 becomes 0x80040005, a negative
    // number once converted back.
    const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(pErrNo) + 0x80040000u);
    throw ZvError(number, pModule, pMessage);
}

void ZvGen::SaveText(const std::string& PathName, const std::string& Text) {
    // Binary mode keeps the line end written below exactly as it is; any earlier content is
    // replaced.
    std::ofstream out(PathName, std::ios::binary | std::ios::trunc);
    if (!out) throw std::system_error(errno, std::generic_category(), PathName);
    out << Text << "\r\n";
    // Closing flushes the buffer, so a full disk may show only now. EIO stands in when errno holds
    // no reason.
    out.close();
    if (!out) throw std::system_error(errno ? errno : EIO, std::generic_category(), PathName);
}
