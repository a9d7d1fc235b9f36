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

// The name that stands for standard output as a mixdown's output (the command line's "-").
inline constexpr const char* kStandardOutputName = "-";

// Whether `name` stands for standard output: "-", or any name of the file, pipe or device that
// standard output is ("/dev/stdout", the file it was sent to).
bool NamesStandardOutput(const std::string& name);
// The name a mixdown's output is opened by: kStandardOutputName (a stream) for "-" and for a
// name of a standard output that is not a regular file (a pipe); the name itself otherwise.
std::string MixdownOutputName(const std::string& name);

// Whether an existing file looks like a recording, so that a mixdown must not replace it
// without asking the user: its name ends in ".zvw" (in any letter case), or it starts with a
// recording's header or one close to it (a signature with a few bytes damaged, or a sound
// header behind a damaged signature), as a recording that could still be repaired does.
// Answers why, as words that follow the file's name ("is named like a recording (.zvw)"), or
// "" when it does not or is not there. The file chooser asks before a mixdown replaces such a
// file; the command line refuses.
std::string LooksLikeRecording(const std::string& path);

// Opens a mixdown's output for writing, empty, and answers its descriptor (the caller owns it);
// -1 with the reason in `reason` when it must not or cannot be written. It refuses the recording
// being mixed (the same file by device and inode, under any name), any other recording (a file
// that starts with the recording signature) and anything that is not a regular file, and then
// changes and creates nothing. A file that looks like a recording (LooksLikeRecording) is
// refused too unless mayReplaceLookalike says the user has agreed. Any other existing file, an
// earlier mixdown, is replaced.
int OpenMixdownOutput(const std::string& path, const std::string& recordingPath,
                      std::string& reason, bool mayReplaceLookalike = false);

// Standard output as a mixdown's output: a descriptor of its own for it (the caller owns it),
// to be written one block after another, never seeked or truncated. -1 with the reason when it
// is a terminal (sound is no text), the recording being mixed, or a recording or something that
// looks like one (output appended to it would damage it).
int OpenMixdownStream(const std::string& recordingPath, std::string& reason);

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
    // Frames written since Open.
    std::int64_t FramesWritten() const { return framesWritten_; }
    // Why the last call that failed did.
    const std::string& Error() const { return error_; }

private:
    sf_private_tag* file_ = nullptr;
    int channels_ = 0;
    std::int64_t framesWritten_ = 0;
    std::string error_;
};
