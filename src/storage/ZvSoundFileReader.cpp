#include "storage/ZvSoundFileReader.h"

#include "storage/ZvFileChecks.h"
#include "storage/ZvSoundFileApi.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

ZvSoundFileReader::~ZvSoundFileReader() {
    Close();
}

bool ZvSoundFileReader::Open(const std::string& path) {
    Close();
    error_.clear();
    const SoundFileApi* sf = SoundFile(&error_);
    if (!sf) return false;
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) {
        error_ = FileErrorText(errno);
        return false;
    }
    SF_INFO info{};
    // libsndfile closes the descriptor itself once it has it, whether or not the file opens.
    file_ = sf->open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!file_) {
        error_ = SoundFileReason(nullptr);
        return false;
    }
    channels_ = info.channels;
    sampleRate_ = info.samplerate;
    frames_ = info.frames;
    // Full scale is 1.0 whatever the file holds; a file of real numbers beyond it is not
    // clipped here (the caller saturates).
    sf->command(file_, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    return true;
}

std::int64_t ZvSoundFileReader::ReadFrames(double* out, std::int64_t frames) {
    if (!file_) return -1;
    const sf_count_t n = SoundFile()->readf_double(file_, out, frames);
    // A short read is the end, unless the library says it met an error on the way.
    if (n < frames && SoundFile()->error(file_) != SF_ERR_NO_ERROR) {
        error_ = SoundFileReason(file_);
        return -1;
    }
    return n;
}

void ZvSoundFileReader::Close() {
    if (file_) SoundFile()->close(file_);
    file_ = nullptr;
}
