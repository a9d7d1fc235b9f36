#pragma once

// Turning file names into titles and titles into file names, and what a file name typed or
// pasted by the user may be. Plain text work: no Qt, no files touched.

#include <string>

// A display title from a file's bare name: "myFirstSong2" gives "my First Song2". Stops at the
// first dot; characters other than letters, digits and spaces are left out.
std::string TitleFromFileName(const std::string& text);

// A file name (without extension) from a title: its letters, each word capitalised, so
// "my first song" gives "MyFirstSong" and "Take 2 final" gives "TakeFinal".
std::string FileNameFromTitle(const std::string& title);

// A name that can stand for one file in the chosen folder and nothing else: not empty, no
// path separator, no leading dot (no hidden files, no "." or ".."), no control character,
// and short enough for the file system (255 bytes).
bool IsPlainFileName(const std::string& name);

// Without the spaces at either end (the only blanks the text boxes let through).
std::string TrimSpaces(const std::string& text);
