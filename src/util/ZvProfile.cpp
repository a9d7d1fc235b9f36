/*
 * Reads and writes INI values by loading the whole file as lines on every call; nothing is cached.
 * Both directions find the section first and then look for the key inside its span, using the same
 * matching rules, so a written value is found again under any letter case. Writing changes the
 * list of lines and puts the whole file back, which keeps comments and unrelated lines in place.
 */
#include "util/ZvGen.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>

namespace {

// The reader hands back at most this many characters: its buffer holds 250 with the terminator.
constexpr std::size_t kMaxValue = 249;

std::string TrimSpaces(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Around names and values the file may also hold tabs (and a CR from a DOS line end).
std::string TrimBlank(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

bool SameName(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               // The lambda takes unsigned char because tolower is undefined for negative values,
               // which a plain char above 127 can be.
               return std::tolower(x) == std::tolower(y);
           });
}

std::vector<std::string> ReadLines(const std::string& file) {
    std::vector<std::string> lines;
    // A file that cannot be opened gives no lines, just like an empty one. The readers then fall
    // back to the default, and WriteProfile starts a new file.
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        // The CR of a DOS line end is dropped here and WriteLines ends lines with LF alone, so a
        // rewritten file has LF line ends throughout.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The name of a section header line, or nothing when the line is not one.
std::optional<std::string> SectionName(const std::string& line) {
    const std::string t = TrimBlank(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    const auto close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    // Text after the bracket is ignored: "[ Main ] note" gives "Main". "[]" is a header too, with
    // an empty name.
    return TrimBlank(t.substr(1, close - 1));
}

// The key of a "key=value" line, or nothing.
std::optional<std::string> KeyName(const std::string& line) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) return std::nullopt;
    const std::string t = TrimBlank(line);
    // A line starting with ";" is a comment, even if it holds an equals sign.
    if (t.empty() || t.front() == ';') return std::nullopt;
    // The first equals sign ends the key, so later ones belong to the value.
    return TrimBlank(line.substr(0, eq));
}

struct SectionSpan {
    std::size_t header;
    std::size_t end; // one past its last line
};

// The first section of that name wins, and a later one with the same name is not looked at. The
// span runs to the next header of any name or to the end of the file.
std::optional<SectionSpan> FindSection(const std::vector<std::string>& lines,
                                       const std::string& section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i]);
        if (!name || !SameName(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !SectionName(lines[end])) ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

bool WriteLines(const std::string& file, const std::vector<std::string>& lines) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const auto& line : lines) out << line << '\n';
    // Flushing before the test brings out write errors that would otherwise stay hidden in the
    // buffer until the file closes.
    out.flush();
    return static_cast<bool>(out);
}

} // namespace

std::string ZvGen::ReadProfile(const std::string& File, const std::string& Section,
                               const std::string& ParamName, const std::string& Default) {
    std::string value = Default;
    const auto lines = ReadLines(File);
    if (const auto span = FindSection(lines, Section); span && !ParamName.empty()) {
        for (std::size_t i = span->header + 1; i < span->end; ++i) {
            const auto key = KeyName(lines[i]);
            if (key && SameName(*key, ParamName)) {
                // For "Path = a=b" this yields "a=b". A key with nothing after the equals sign
                // gives an empty value, not Default, and the first matching key ends the search.
                value = TrimBlank(lines[i].substr(lines[i].find('=') + 1));
                break;
            }
        }
    }
    return TrimSpaces(value).substr(0, kMaxValue);
}

bool ZvGen::WriteProfile(const std::string& File, const std::string& Section,
                         const std::string& ParamName, const std::string& Param) {
    auto lines = ReadLines(File);
    const auto span = FindSection(lines, Section);
    if (ParamName.empty()) {
        // Nothing to remove counts as success, and the file is neither created nor rewritten.
        if (!span) return true;
        // The header goes together with all lines up to the next header, including comments and
        // blank lines.
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(span->header),
                    lines.begin() + static_cast<std::ptrdiff_t>(span->end));
        return WriteLines(File, lines);
    }
    const std::string entry = ParamName + "=" + Param;
    if (!span) {
        // A missing section is added at the end of the file with the new entry as its only line.
        lines.push_back("[" + Section + "]");
        lines.push_back(entry);
        return WriteLines(File, lines);
    }
    // Starting at the header puts the first key of an empty section directly below it. With the
    // header at 4, entries at 5 and 6, a blank at 7 and the next header at 8, lastEntry becomes 6
    // and the new line goes in at 7. Comments count as entries here.
    std::size_t lastEntry = span->header;
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
        const auto key = KeyName(lines[i]);
        if (key && SameName(*key, ParamName)) {
            // The whole line is replaced, so the key takes the caller's spelling and any spaces
            // around the equals sign are lost.
            lines[i] = entry;
            return WriteLines(File, lines);
        }
        if (!TrimBlank(lines[i]).empty()) lastEntry = i;
    }
    // A new key goes after the section's last entry, ahead of the blank lines that part it
    // from the next section.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastEntry + 1), entry);
    return WriteLines(File, lines);
}
