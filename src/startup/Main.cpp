#include "cli/ZvCli.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty()) return zvcli::Run(args);
    std::cerr << "The recorder's window is not part of this build yet; use its commands:\n"
              << zvcli::UsageText();
    return zvcli::kDone;
}
