#include "cli/ZvCli.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        std::cout << zvcli::UsageText();
        return zvcli::kDone;
    }
    if (!args.empty() && args[0].rfind("-", 0) != 0) return zvcli::Run(args);
    std::cerr << "The recorder's window is not part of this build yet; use its commands:\n"
              << zvcli::UsageText();
    return zvcli::kDone;
}
