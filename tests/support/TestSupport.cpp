/*
 * Gives tests private folders, file contents as bytes or samples, child processes, and artificial
 * shortages of disk space and processor time. Temporary folders take numbered names below a root
 * that is made on first use and deleted by RemoveTestRoots. Commands go through fork and
 * ExecCommand: RunCommand collects the output through pipes until both close, while StartCommand
 * sends it to a file and leaves the waiting to the caller. The limit and load objects undo their
 * effect in their destructors, so it lasts as long as their scope.
 */
#include "support/TestSupport.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {
std::atomic<int> g_counter{0};
}

const std::filesystem::path& TestRoot() {
    static const std::filesystem::path root = [] {
        std::string templ =
            (std::filesystem::temp_directory_path() / "tavelo-test-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable string, and the folder it
        // makes is open to its owner alone.
        if (!mkdtemp(templ.data())) throw std::runtime_error("cannot make a temporary folder");
        return std::filesystem::path(templ);
    }();
    return root;
}

namespace {
bool g_memoryRootMade = false;
}

const std::filesystem::path& MemoryTestRoot() {
    static const std::filesystem::path root = [] {
        std::string templ = "/dev/shm/tavelo-test-XXXXXX";
        if (!mkdtemp(templ.data())) return TestRoot();
        g_memoryRootMade = true;
        return std::filesystem::path(templ);
    }();
    return root;
}

void RemoveTestRoots() {
    std::error_code ec;
    std::filesystem::remove_all(TestRoot(), ec);
    // Asking for the memory root when none was made could create one merely to delete it.
    if (g_memoryRootMade) std::filesystem::remove_all(MemoryTestRoot(), ec);
}

TempDir::TempDir() : TempDir(TestRoot()) {}

TempDir::TempDir(const std::filesystem::path& root) {
    path_ = root / ("t" + std::to_string(g_counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken away write permission on its folder, which would keep the entries from
    // being removed. Errors go into ec because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::int16_t> ReadSamples(const std::string& path) {
    const auto bytes = ReadBytes(path);
    std::vector<std::int16_t> out(bytes.size() / 2);
    // Low byte first: 0xFE 0xFF gives 0xFFFE, which as a signed sample is -2. An odd last byte is
    // left out, as the size was halved rounding down.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
}

void WriteFrames(const std::string& path, const std::vector<std::int16_t>& samples,
                 int extraBytes) {
    auto bytes = ReadBytes(path);
    // Pads a shorter header with zeros and cuts off whatever lay past byte 3000, so a second call
    // replaces the frames instead of adding to them.
    bytes.resize(3000, 0);
    bytes.reserve(3000 + samples.size() * 2 + static_cast<std::size_t>(extraBytes));
    for (const std::int16_t s : samples) {
        const auto v = static_cast<std::uint16_t>(s);
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    bytes.insert(bytes.end(), static_cast<std::size_t>(extraBytes), 0x55);
    WriteBytes(path, bytes);
}

// In a forked child: sets the extra environment and runs the command (its first word found
// on PATH unless it is a path); never returns.
[[noreturn]] void ExecCommand(const std::vector<std::string>& command,
                              const std::vector<std::string>& env) {
    // putenv keeps the pointer it is given, so each entry needs a copy that outlives the loop.
    for (const auto& e : env) putenv(strdup(e.c_str()));
    std::vector<std::string> copy = command;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. 127 is the shell's status for a command not found, and _exit
    // skips the exit handlers and buffered output inherited from the parent.
    _exit(127);
}

std::vector<std::string> ProgramCommand(const std::vector<std::string>& args) {
    std::vector<std::string> command{TAVELO_EXE};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

ProgramResult RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         int timeoutSeconds) {
    return RunCommand(ProgramCommand(args), env, timeoutSeconds);
}

ProgramResult RunCommand(const std::vector<std::string>& command,
                         const std::vector<std::string>& env, int timeoutSeconds) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        ExecCommand(command, env);
    }
    // The parent's copies of the write ends must go, or the reads would never see the end of the
    // output.
    close(outPipe[1]);
    close(errPipe[1]);
    ProgramResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int open = 2;
    bool killed = false;
    while (open > 0) {
        // Waiting on both pipes keeps the child from blocking on a full one while the other is
        // read; the 200 ms let the deadline be checked when nothing is printed.
        int rc = poll(fds, 2, 200);
        if (rc < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                // poll skips negative descriptors, so a finished stream stays out of later rounds.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
            }
        }
        // After the kill the loop goes on until both pipes close, so output already written is
        // kept; a program ended this way gives 128 + 9 = 137.
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            killed = true;
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

int StartProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& outputFile) {
    return StartCommand(ProgramCommand(args), env, outputFile);
}

int StartCommand(const std::vector<std::string>& command, const std::vector<std::string>& env,
                 const std::string& outputFile) {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Both streams share one open file and its offset, so neither overwrites the other.
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
        ExecCommand(command, env);
    }
    return pid;
}

int WaitProgram(int pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

BusyProcesses::BusyProcesses(int count, int maxSeconds) {
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            // Nothing but arithmetic and the clock: safe in the child of a threaded process.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds);
            // volatile keeps the compiler from dropping the sums.
            volatile std::uint64_t x = 0;
            while (std::chrono::steady_clock::now() < end)
                for (int k = 0; k < 100000; ++k) x = x + static_cast<std::uint64_t>(k);
            _exit(0);
        }
        pids_.push_back(pid);
    }
}

BusyProcesses::~BusyProcesses() {
    for (int pid : pids_) kill(pid, SIGKILL);
    for (int pid : pids_) waitpid(pid, nullptr, 0);
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    // Ignored before the limit drops, since SIGXFSZ by default ends the process; the destructor
    // goes the other way round.
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    saved_ = limit.rlim_cur;
    // Only the soft limit moves; the hard one stays, which lets the destructor raise it again
    // without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = saved_;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, savedHandler_);
}

} // namespace testsupport
