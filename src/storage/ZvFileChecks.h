#pragma once

// Opening files whose names come from outside (a recording, the settings store, a device's
// sample file) without trusting what they name: only regular files are opened, and an open
// never waits on a fifo or a device.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <system_error>

// The error number for a name that is not a regular file (a fifo, a folder, a device); the
// system has none of its own for it.
inline constexpr int kNotRegularFile = 10000;

// open(2) with O_CLOEXEC that never blocks and opens regular files only. Anything else gives
// -1 with errno kNotRegularFile; a regular file opens as open(2) would open it.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0666);

// The name is there and is something other than a regular file.
bool IsNonRegularFile(const std::string& path);

// A file nobody may write is read-only for this program too, even when it runs with the
// rights to write it anyway (root ignores permission bits).
bool IsReadOnlyFile(const std::string& path);

// The reason an error number stands for, in words: "not a regular file", or the system's.
std::string FileErrorText(int error);
// The system's error numbers with kNotRegularFile added, for std::system_error.
const std::error_category& FileErrorCategory();

// Which file an open descriptor or a name stands for, so a file replaced under its name is
// noticed.
struct ZvFileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool valid = false;
    bool operator==(const ZvFileId&) const = default;
};
ZvFileId FileIdOf(int fd);
ZvFileId FileIdOf(const std::string& path);

// A text from outside (a file name, a recording's title) as one line that a terminal or a
// message box shows as it is: control characters (escape sequences, line breaks, the C1
// controls) and the backslash are written as escapes ("\n", "\x1b", "\u009b", "\\"), and
// a byte that is not part of valid UTF-8 as "\xNN". Anything else is kept.
std::string ShownText(const std::string& text);
// The same for a whole message whose names are already shown so: its line breaks and
// backslashes stay, any other control character or stray byte is escaped. The last guard of
// what reaches a terminal.
std::string ShownLines(const std::string& text);
