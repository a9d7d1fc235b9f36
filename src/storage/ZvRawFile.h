#pragma once

// Moves whole blocks of 16-bit samples between memory and a file at absolute byte offsets.
// It tracks the file position itself so that consecutive transfers issue no seek, and opens
// the file on the first transfer when the caller has not opened it.

#include "storage/ZvFileChecks.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class ZvRawFile {
public:
    // Where the messages about misuse by the program go (a message box in the window).
    using MessageSink = std::function<void(const std::string&)>;

    enum OpenMode : int { ModeRead = 1, ModeWrite = 2, ModeReadWrite = 3 };

    explicit ZvRawFile(MessageSink sink = {});
    ~ZvRawFile();
    ZvRawFile(const ZvRawFile&) = delete;
    ZvRawFile& operator=(const ZvRawFile&) = delete;

    // Mode 1 reads an existing file, 2 creates it anew for writing, 3 reads and writes,
    // creating it when missing and never truncating it. Opens nothing. Only regular files are
    // opened; a fifo or a device is refused (kNotRegularFile) without waiting on it.
    void Init(int pOpenMode, const std::string& pFilename, bool pWriteThrough);
    bool OpenFile();
    // Takes over pFd, a file the caller has opened (and checked) itself, as if Init and OpenFile
    // had opened pFilename in pOpenMode; the object closes it. False (and pFd closed) for an
    // illegal mode.
    bool AdoptFile(int pOpenMode, const std::string& pFilename, int pFd);
    // Takes over pFd, a stream to write to (a pipe, standard output) named pFilename in
    // messages: writes go one after another with write(2), wherever the stream stands, and
    // nothing seeks, reserves or truncates it.
    bool AdoptStream(const std::string& pFilename, int pFd);
    bool IsStream() const { return stream_; }
    // pNoOfBytes -1 moves the whole buffer; pPosition -1 means the tracked position.
    bool ReadFile(std::span<std::int16_t> pBuffer, std::int64_t pNoOfBytes = -1,
                  std::int64_t pPosition = -1);
    bool WriteFile(std::span<const std::int16_t> pBuffer, std::int64_t pNoOfBytes = -1,
                   std::int64_t pPosition = -1);
    bool CloseFile();

    std::int64_t NoOfBytesRead() const { return noOfBytesRead_; }
    std::int64_t NoOfBytesWritten() const { return noOfBytesWritten_; }

    static void SizeBuffer(std::vector<std::uint8_t>& pBuffer, int pBufSize);

    bool EndOfFile();
    std::int64_t LengthOfFile();
    void SeekFile(std::int64_t pLoc);
    bool IsOpen(const std::string& pFilename = {}) const;
    // Cuts the open file back to pLength bytes (used to take back a block that was only
    // partly written, so the file keeps whole frames).
    bool TruncateTo(std::int64_t pLength);
    // Reserves disk space for the open file to grow to pLength bytes without changing its
    // length, so that writes filling it need not find space block by block. False when it could
    // not be reserved (the file system may not offer it); the writes then find space as usual.
    bool Reserve(std::int64_t pLength);
    std::int64_t Position() const { return position_; }

    // The system's error number of the last call that failed (0 when none has), and its words.
    int LastError() const { return lastError_; }
    std::string LastErrorText() const { return FileErrorText(lastError_); }
    // The file the open descriptor stands for (not valid while closed).
    ZvFileId Identity() const { return FileIdOf(fd_); }
    // The open descriptor (-1 while closed), for a watch on the file (storage/ZvFileWatch.h).
    int Descriptor() const { return fd_; }
    const std::string& FileName() const { return fileName_; }
    // How many times the file pointer was really moved; consecutive transfers must not move it.
    int SeekCount() const { return seekCount_; }

private:
    bool Open();
    bool MoveTo(std::int64_t offset);
    void Message(const std::string& text) const;

    int fd_ = -1;
    std::int64_t position_ = 0;
    std::int64_t sizeAtOpen_ = 0;
    std::int64_t noOfBytesRead_ = 0;
    std::int64_t noOfBytesWritten_ = 0;
    int openMode_ = 0;
    std::string fileName_;
    bool initialised_ = false;
    bool writeThrough_ = false;
    bool stream_ = false;
    int lastError_ = 0;
    int seekCount_ = 0;
    MessageSink sink_;
};
