#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the test run's private temporary root, removed with the object.
class TempDir {
public:
    TempDir();
    // Below another root, such as MemoryTestRoot().
    explicit TempDir(const std::filesystem::path& root);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
// The samples of a file of 16-bit little-endian samples (a raw mixdown, a device's capture).
std::vector<std::int16_t> ReadSamples(const std::string& path);
// Puts interleaved frames into a recording just created (its header alone): they start at byte
// 3000, after the header and the zeros that follow it. `extraBytes` of 0x55 follow them, as a
// damaged or growing file may end with part of a frame.
void WriteFrames(const std::string& path, const std::vector<std::int16_t>& samples,
                 int extraBytes = 0);

struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the built program with the given arguments and extra environment ("NAME=value"),
// capturing both output streams. Gives up (and kills it) after timeoutSeconds.
ProgramResult RunProgram(const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {}, int timeoutSeconds = 120);

// The same for any command: its first word is the program, found on PATH unless it is a path.
ProgramResult RunCommand(const std::vector<std::string>& command,
                         const std::vector<std::string>& env = {}, int timeoutSeconds = 120);
int StartCommand(const std::vector<std::string>& command, const std::vector<std::string>& env,
                 const std::string& outputFile);

// Starts the built program without waiting for it (both output streams go to outputFile);
// answers its process id, for kill() and WaitProgram.
int StartProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& outputFile);
// Waits for a started program; answers its exit status, or 128 + the signal that ended it.
int WaitProgram(int pid);

// The private root created for this test process (XDG folders live below it).
const std::filesystem::path& TestRoot();
// A private root on a file system in memory (/dev/shm), or TestRoot where there is none. Passes
// that run in real time keep their recordings there: the loop is what they test, not how long
// the shared disk takes to write through while other programs fill it.
const std::filesystem::path& MemoryTestRoot();
// Removes both roots; the test main does at the end.
void RemoveTestRoots();

// A full disk for the life of the object: no file this process or a program it starts writes
// may grow past `bytes`. A write past it fails with "File too large" (the signal that would end
// the writer is ignored meanwhile, and programs started meanwhile inherit both).
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    std::uint64_t saved_ = 0;
    void (*savedHandler_)(int) = nullptr;
};

// Processes that keep cores busy for the life of the object, so a real-time test runs on a
// loaded machine. Each also ends by itself after maxSeconds, should the test die first.
class BusyProcesses {
public:
    explicit BusyProcesses(int count = 2, int maxSeconds = 120);
    ~BusyProcesses();
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

private:
    std::vector<int> pids_;
};

} // namespace testsupport
