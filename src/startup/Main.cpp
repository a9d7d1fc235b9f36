#include "cli/ZvCli.h"
#include "startup/ZvStartup.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // A command (or --help, --version) runs without a window; a single name that is not one is
    // a recording to open in the window, as a file manager asks.
    if (args.empty()) return RunRecorderWindow(argc, argv, {});
    if (args.size() == 1 && !zvcli::IsCommand(args[0]) && !args[0].starts_with("-"))
        return RunRecorderWindow(argc, argv, args[0]);
    return zvcli::Run(args);
}
