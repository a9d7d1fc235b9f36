#include "ui/dialogs/ZvFileNames.h"

#include "util/ZvPlatform.h"

#include <algorithm>

namespace {

bool IsCapital(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsSmall(char c) {
    return c >= 'a' && c <= 'z';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string TrimSpaces(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string TitleFromFileName(const std::string& text) {
    std::string result;
    bool afterSpace = false;
    for (const char c : text) {
        if (c == '.') break;
        if (IsCapital(c)) {
            // A capital starts a word: it gets a space in front unless one was just written.
            if (!afterSpace) result += ' ';
            afterSpace = false;
            result += c;
        } else if (IsSmall(c) || IsDigit(c)) {
            result += c;
            afterSpace = false;
        } else if (c == ' ') {
            if (!afterSpace) {
                result += ' ';
                afterSpace = true;
            } else {
                afterSpace = false;
            }
        }
    }
    return TrimSpaces(result);
}

std::string FileNameFromTitle(const std::string& title) {
    std::string result;
    // What came before: a space starts a word, nothing (a dropped character) does not.
    char previous = ' ';
    for (const char c : title) {
        if (c == ' ') {
            previous = ' ';
        } else if (IsCapital(c)) {
            result += c;
            previous = c;
        } else if (IsSmall(c)) {
            result += previous == ' ' ? static_cast<char>(c - 'a' + 'A') : c;
            previous = c;
        } else {
            previous = '\0';
        }
    }
    return TrimSpaces(result);
}

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name.size() > kMaxFileNameBytes || name.front() == '.') return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == zvplatform::kPathSeparator || c == '/' || u < 0x20 || u == 0x7f) return false;
        if (zvplatform::kHasDrives && c == zvplatform::kDriveSeparator) return false;
    }
    return true;
}

long long NextUntitledNumber(const std::vector<std::string>& names) {
    const std::string head = "untitled", tail = ".zvw";
    long long highest = 0;
    for (const std::string& name : names) {
        if (name.size() <= head.size() + tail.size() || !name.starts_with(head) ||
            !name.ends_with(tail))
            continue;
        const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
        // Beyond 15 digits the next number would no longer be the next: such a name is not ours.
        if (digits.size() > 15 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        highest = std::max(highest, std::stoll(digits));
    }
    return highest + 1;
}

bool HasControlCharacter(const std::string& text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return true;
    }
    return false;
}
