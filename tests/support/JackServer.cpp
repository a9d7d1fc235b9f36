#include "support/JackServer.h"

#include "support/TestSupport.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <sched.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {
std::atomic<int> g_servers{0};

// Whether this process may schedule a thread with realtime priority (jackd, started from it,
// then may too).
bool RealtimeAllowed() {
    bool allowed = false;
    std::thread probe([&] {
        sched_param p{};
        p.sched_priority = 1;
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
    });
    probe.join();
    return allowed;
}
} // namespace

JackServer::JackServer(int rate, int period, Scheduling scheduling) : rate_(rate), period_(period) {
    name_ = "tavelo-" + std::to_string(getpid()) + "-" + std::to_string(g_servers++);
    logFile_ = (TestRoot() / (name_ + ".log")).string();
    realtime_ = scheduling == Scheduling::Realtime && RealtimeAllowed();
    // The scheduling of the header; a client timeout that a loaded machine cannot reach (500 ms
    // by default: a client opening then fails, or one the machine holds up is thrown out); no
    // device reservation over D-Bus.
    std::vector<std::string> command{"jackd", "-n", name_};
    if (realtime_)
        command.push_back("-R");
    else if (scheduling == Scheduling::Realtime)
        command.insert(command.end(), {"--no-realtime", "--sync"});
    else
        command.push_back("--no-realtime");
    command.insert(command.end(), {"-t", "10000", "-d", "dummy", "-r", std::to_string(rate), "-p",
                                   std::to_string(period)});
    pid_ = StartCommand(command, {"JACK_NO_AUDIO_RESERVATION=1"}, logFile_);
    running_ = WaitForPorts([](const auto& ports) { return ports.count("system:capture_1") > 0; });
}

JackServer::~JackServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        Pause();
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

std::string JackServer::Log() const {
    const auto bytes = ReadBytes(logFile_);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::string> JackServer::Env() const {
    return {"JACK_DEFAULT_SERVER=" + name_, "JACK_NO_AUDIO_RESERVATION=1"};
}

int JackServer::LateClientCycles(std::size_t since) const {
    const std::string log = Log();
    int late = 0;
    for (const char* said : {"was not finished", "finished after current callback"})
        for (std::size_t at = log.find(said, since); at != std::string::npos;
             at = log.find(said, at + 1))
            ++late;
    return late;
}

void JackServer::UseInThisProcess() const {
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
}

void JackServer::Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

bool JackServer::Tool(const std::vector<std::string>& command, std::string* out) const {
    const ProgramResult r = RunCommand(command, Env(), 20);
    if (out) *out = r.out;
    if (r.exitCode != 0)
        toolError_ = command[0] + " (status " + std::to_string(r.exitCode) + "): " + r.err;
    return r.exitCode == 0;
}

std::map<std::string, std::vector<std::string>> JackServer::Ports() const {
    std::map<std::string, std::vector<std::string>> ports;
    std::string text;
    if (!Tool({"jack_lsp", "-c"}, &text)) return ports;
    // A port on a line of its own; the ports it is connected to below it, indented.
    std::istringstream lines(text);
    std::string line, current;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        if (line[0] == ' ') {
            if (!current.empty())
                ports[current].push_back(line.substr(line.find_first_not_of(' ')));
        } else {
            current = line;
            ports[current];
        }
    }
    return ports;
}

// A tool that cannot reach a busy server in time fails once in a while; a second go settles it.
bool JackServer::Connect(const std::string& from, const std::string& to) const {
    for (int tries = 0; tries < 3; ++tries, Pause())
        if (Tool({"jack_connect", from, to})) return true;
    return false;
}

bool JackServer::Disconnect(const std::string& from, const std::string& to) const {
    for (int tries = 0; tries < 3; ++tries, Pause())
        if (Tool({"jack_disconnect", from, to})) return true;
    return false;
}

int JackServer::PortLatency(const std::string& port, const std::string& direction) const {
    std::string text;
    if (!Tool({"jack_lsp", "-l", port}, &text)) return -1;
    // "port capture latency = [ 256 256 ] frames"
    const std::string label = direction + " latency = [";
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    std::istringstream range(text.substr(at + label.size()));
    int low = -1, high = -1;
    range >> low >> high;
    return high;
}

std::vector<std::string> PortsNamed(const std::map<std::string, std::vector<std::string>>& ports,
                                    const std::string& part) {
    std::vector<std::string> found;
    for (const auto& [name, connections] : ports)
        if (name.find(part) != std::string::npos) found.push_back(name);
    return found;
}

} // namespace testsupport
