#pragma once

// Reads a sound file (WAV, FLAC, Ogg, AIFF and whatever else libsndfile knows) as frames of
// real numbers on the scale of full scale = 1: a 16-bit sample s reads as s / 32768 exactly.

#include <cstdint>
#include <string>

struct sf_private_tag;

class ZvSoundFileReader {
public:
    ZvSoundFileReader() = default;
    ~ZvSoundFileReader();
    ZvSoundFileReader(const ZvSoundFileReader&) = delete;
    ZvSoundFileReader& operator=(const ZvSoundFileReader&) = delete;

    // Opens a regular file only (a fifo or a folder is refused without waiting on it). False
    // with Error() saying why, in words that follow "cannot be read: ".
    bool Open(const std::string& path);
    int Channels() const { return channels_; }
    int SampleRate() const { return sampleRate_; }
    std::int64_t Frames() const { return frames_; }
    // Reads up to `frames` interleaved frames into out; answers how many, 0 at the end, -1 when
    // the file could not be read (Error() says why).
    std::int64_t ReadFrames(double* out, std::int64_t frames);
    void Close();
    const std::string& Error() const { return error_; }

private:
    sf_private_tag* file_ = nullptr;
    int channels_ = 0;
    int sampleRate_ = 0;
    std::int64_t frames_ = 0;
    std::string error_;
};
