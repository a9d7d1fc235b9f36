#pragma once

// libsndfile, loaded when a sound file is first written or read: the raw mixdowns and every
// other command do without it. For the storage layer's own files only.

#include <sndfile.h>

#include <string>

struct SoundFileApi {
    decltype(&sf_format_check) format_check = nullptr;
    decltype(&sf_open_fd) open_fd = nullptr;
    decltype(&sf_writef_short) writef_short = nullptr;
    decltype(&sf_readf_double) readf_double = nullptr;
    decltype(&sf_command) command = nullptr;
    decltype(&sf_close) close = nullptr;
    decltype(&sf_strerror) strerror = nullptr;
    decltype(&sf_error_number) error_number = nullptr;
    decltype(&sf_error) error = nullptr;
};

// The library's functions, or null with `why` when it cannot be loaded.
const SoundFileApi* SoundFile(std::string* why = nullptr);

// libsndfile says "System error : No space left on device."; the reason alone reads better in
// a sentence of ours.
std::string SoundFileReason(SNDFILE* file);
