#pragma once

// The files a mixdown writes: headerless 16-bit samples (through ZvRawFile), or a sound file
// (WAV, FLAC) through libsndfile; and the opening that keeps a mixdown from writing over what
// it reads.

#include <cstdint>
#include <string>

enum class MixdownFormat { Raw, Wav, Flac };

// What a file name asks for: a name ending in ".wav" a WAV file, ".flac" a FLAC file (in any
// letter case), anything else headerless samples.
MixdownFormat MixdownFormatForName(const std::string& path);

// Opens a mixdown's output for writing, empty, and answers its descriptor (the caller owns it);
// -1 with the reason in `reason` when it must not or cannot be written. It refuses the recording
// being mixed (the same file by device and inode, under any name), any other recording (a file
// that starts with the recording signature) and anything that is not a regular file, and then
// changes and creates nothing. Any other existing file, an earlier mixdown, is replaced.
int OpenMixdownOutput(const std::string& path, const std::string& recordingPath,
                      std::string& reason);

struct sf_private_tag;

// 16-bit PCM frames into a WAV or FLAC file through libsndfile.
class ZvSoundFileWriter {
public:
    ZvSoundFileWriter() = default;
    ~ZvSoundFileWriter();
    ZvSoundFileWriter(const ZvSoundFileWriter&) = delete;
    ZvSoundFileWriter& operator=(const ZvSoundFileWriter&) = delete;

    // Takes over fd, an empty file open for reading and writing: it is closed by Close, by the
    // destructor, or here when the file cannot be started.
    bool Open(int fd, MixdownFormat format, int channels, int sampleRate);
    // Appends interleaved frames; false when they could not all be written.
    bool WriteFrames(const std::int16_t* samples, std::int64_t frames);
    // Completes the file (its header says how much it holds) and closes it.
    bool Close();
    bool IsOpen() const { return file_ != nullptr; }
    // Why the last call that failed did.
    const std::string& Error() const { return error_; }

private:
    sf_private_tag* file_ = nullptr;
    int channels_ = 0;
    std::string error_;
};
