#pragma once

// A real audio server that keeps real time, for tests: one jackd with its dummy driver under a
// name of its own, started with the object and stopped with it.
//
// By default it runs as musicians run it, with realtime priority (-R) and asynchronous cycles,
// where the machine allows realtime scheduling (as root it does). Where it does not, it runs
// without and in synchronous mode instead: each cycle waits for every client, so a client that
// a loaded machine schedules late makes the cycle late instead of missing that cycle's samples
// (measured without it: one period in every 0.3 to 0.7 s skipped under load 8), and a test
// sees the program rather than the scheduler. Scheduling::Ordinary asks for neither: no
// realtime priority, asynchronous cycles, so a loaded machine makes the server drop cycles.
//
// Programs reach it through JACK_DEFAULT_SERVER (Env() gives it to a child; UseInThisProcess
// sets it here, before the sound system is first used). The ports and their connections are
// read and changed with the JACK command-line tools, as a user would.

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class JackServer {
public:
    enum class Scheduling { Realtime, Ordinary };
    // Starts jackd and waits until its system ports are there; Running() says whether it came.
    explicit JackServer(int rate = 44100, int period = 256,
                        Scheduling scheduling = Scheduling::Realtime);
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    bool Running() const { return running_; }
    // It runs with realtime priority (asked for, and the machine allows it).
    bool Realtime() const { return realtime_; }
    int Rate() const { return rate_; }
    int Period() const { return period_; }
    const std::string& Name() const { return name_; }
    // What jackd said, for a failure message.
    std::string Log() const;
    // The cycles jackd's log says it dropped because a client had not finished in time (the
    // business of the clients), from byte `since` of the log on; and the log's size. Its
    // other dropped cycles (its dummy driver woken late) are the machine's.
    int LateClientCycles(std::size_t since = 0) const;
    std::size_t LogSize() const { return Log().size(); }
    // The environment a client of this server needs.
    std::vector<std::string> Env() const;
    void UseInThisProcess() const;

    // Every port, each with the ports it is connected to.
    std::map<std::string, std::vector<std::string>> Ports() const;
    bool Connect(const std::string& from, const std::string& to) const;
    // The latency jack_lsp reports for a port, its range's upper end, in frames: "capture" or
    // "playback"; -1 when it reports none.
    int PortLatency(const std::string& port, const std::string& direction) const;
    bool Disconnect(const std::string& from, const std::string& to) const;
    // What the last JACK tool that failed said.
    std::string LastToolError() const { return toolError_; }
    // Waits until pred(Ports()) holds, or the time is up; answers whether it held.
    template <typename P>
    bool WaitForPorts(P pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (pred(Ports())) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            Pause();
        }
    }

private:
    static void Pause();
    bool Tool(const std::vector<std::string>& command, std::string* out = nullptr) const;

    std::string name_;
    std::string logFile_;
    mutable std::string toolError_;
    int pid_ = -1;
    bool running_ = false;
    bool realtime_ = false;
    int rate_;
    int period_;
};

// The ports of `ports` whose names contain `part` (":in_", "system:capture"), sorted.
std::vector<std::string> PortsNamed(const std::map<std::string, std::vector<std::string>>& ports,
                                    const std::string& part);

} // namespace testsupport
