#include "cli/ZvCli.h"
#include "startup/ZvStartup.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A single word that is no command is a recording to open in the window (what a file manager
// asks) when it names something that exists or ends in the recording extension; anything else
// stays the command line's, which says the command is unknown.
bool NamesARecording(const std::string& word) {
    if (word.empty() || word.starts_with("-") || zvcli::IsCommand(word)) return false;
    struct stat st {};
    if (::stat(word.c_str(), &st) == 0) return true;
    return word.size() > 4 && (word.ends_with(".zvw") || word.ends_with(".ZVW"));
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return RunRecorderWindow(argc, argv, {});
    if (args.size() == 1 && NamesARecording(args[0])) return RunRecorderWindow(argc, argv, args[0]);
    return zvcli::Run(args);
}
