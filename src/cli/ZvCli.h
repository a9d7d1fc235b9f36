#pragma once

// The command-line mode: the recorder's engine without a window. Messages go to standard
// error; the exit status is 0 when done, 1 when the operation failed, 2 on bad usage.
//
// Each command lives in a file of its own. It declares its arguments and options on its own
// parser (CLI11) and answers the function that runs it once they are parsed; the table in
// ZvCli.cpp lists the commands. A command that runs a pass adds the common pass options with
// AddPassOptions (ZvCliPass.h) and applies them with ApplyPassOptions.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace CLI {
class App;
class Validator;
} // namespace CLI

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

struct Context {
    ZvHost& host;
    // The command's name, for its messages ("tavelolite record: ...").
    std::string command;
};

// What runs a command once its arguments are parsed.
using CommandRun = std::function<int(Context&)>;

struct Command {
    const char* name;
    const char* summary; // one line for --help
    const char* usage;   // the usage lines after "Usage: "
    // Adds the command's arguments and options to its parser.
    CommandRun (*declare)(CLI::App& cmd);
};

const std::vector<Command>& Commands();
bool IsCommand(const std::string& word);
// Runs a command line without the program name; args[0] is the command (or --help, --version).
int Run(const std::vector<std::string>& args);
std::string UsageText();

// Shared declarations of the commands.
// The one recording file a command works on.
void AddFileArgument(CLI::App& cmd, std::string& file);
// A whole number from lo to hi; a real number above lo (or from lo) to hi that is finite.
CLI::Validator WholeNumberIn(long long lo, long long hi);
CLI::Validator NumberIn(double lo, double hi, bool aboveLo = false);
// A comma-separated list of track numbers 1..4 (empty for none).
CLI::Validator TrackListText();
// The values of a track list that TrackListText has accepted.
std::vector<int> ParseTrackList(const std::string& text);

CommandRun DeclareInfo(CLI::App& cmd);
CommandRun DeclareCreate(CLI::App& cmd);
CommandRun DeclareSet(CLI::App& cmd);
CommandRun DeclareRecord(CLI::App& cmd);
CommandRun DeclareDevices(CLI::App& cmd);
CommandRun DeclareMixdown(CLI::App& cmd);
CommandRun DeclarePlay(CLI::App& cmd);
CommandRun DeclareOverdub(CLI::App& cmd);
CommandRun DeclareLatency(CLI::App& cmd);
CommandRun DeclareImport(CLI::App& cmd);
CommandRun DeclareUndo(CLI::App& cmd);
CommandRun DeclareRedo(CLI::App& cmd);

} // namespace zvcli
