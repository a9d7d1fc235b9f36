#pragma once

// Turning file names into titles and titles into file names, and what a file name typed or
// pasted by the user may be. Plain text work: no Qt, no files touched.

#include <cstddef>
#include <string>
#include <vector>

// A display title from a file's bare name: "myFirstSong2" gives "my First Song2". Stops at the
// first dot; characters other than letters, digits and spaces are left out.
std::string TitleFromFileName(const std::string& text);

// A file name (without extension) from a title: its letters, each word capitalised, so
// "my first song" gives "MyFirstSong" and "Take 2 final" gives "TakeFinal".
std::string FileNameFromTitle(const std::string& title);

// The longest name a Linux file system takes, in bytes, its extension included.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// A name that can stand for one file in the chosen folder and nothing else: not empty, no
// path separator, no leading dot (no hidden files, no "." or ".."), no control character,
// and short enough for the file system (kMaxFileNameBytes). Give it the name as it will be
// created, extension and all.
bool IsPlainFileName(const std::string& name);

// The number New offers after "untitled": one more than the highest n of the names
// "untitled<n>.zvw" given (the folder's), or 1 when there is none.
long long NextUntitledNumber(const std::vector<std::string>& names);

// A control character (below 0x20, or 0x7f): what a pasted title must not hold, so that it
// stays one line wherever it is shown.
bool HasControlCharacter(const std::string& text);

// Without the spaces at either end (the only blanks the text boxes let through).
std::string TrimSpaces(const std::string& text);
