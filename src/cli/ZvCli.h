#pragma once

// The command-line mode: the recorder's engine without a window. Messages go to standard
// error; the exit status is 0 when done, 1 when the operation failed, 2 on bad usage.

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class ZvHost;

namespace zvcli {

enum ExitCode { kDone = 0, kFailed = 1, kUsage = 2 };

// Bad usage: the message and the command's usage go to standard error, status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The operation failed: the message goes to standard error, status 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options; // "--name=value" without the dashes
    bool Has(const std::string& name) const { return options.count(name) != 0; }
    const std::string& Get(const std::string& name) const { return options.at(name); }
};

struct Context {
    ZvHost& host;
};

struct Command {
    const char* name;
    const char* usage;
    std::vector<std::string> options; // the options it accepts
    int (*run)(const Args&, Context&);
};

// Each command lives in a file of its own and adds itself to this table in ZvCli.cpp.
const std::vector<Command>& Commands();
bool IsCommand(const std::string& word);
int Run(const std::vector<std::string>& args);
std::string UsageText();

// Shared helpers of the commands.
long long ParseIntOption(const std::string& name, const std::string& text, long long lo, long long hi);
std::vector<int> ParseTrackList(const std::string& name, const std::string& text);

int RunInfo(const Args&, Context&);
int RunCreate(const Args&, Context&);
int RunSet(const Args&, Context&);
int RunRecord(const Args&, Context&);

} // namespace zvcli
