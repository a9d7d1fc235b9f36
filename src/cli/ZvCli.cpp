#include "cli/ZvCli.h"

#include "engine/ZvHost.h"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace zvcli {

namespace {

Args Parse(const std::vector<std::string>& words, const Command& cmd) {
    Args a;
    for (const auto& w : words) {
        if (w.rfind("--", 0) == 0) {
            const auto eq = w.find('=');
            const std::string name = w.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            const bool known = std::find(cmd.options.begin(), cmd.options.end(), name) != cmd.options.end();
            if (!known) throw UsageError("unknown option --" + name + " for " + cmd.name);
            if (eq == std::string::npos) throw UsageError("option --" + name + " needs a value (--" + name + "=...)");
            a.options[name] = w.substr(eq + 1);
        } else {
            a.positional.push_back(w);
        }
    }
    return a;
}

} // namespace

int RunDevices(const Args&, Context&); // CmdDevices.cpp

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"info", "tavelolite info FILE", {}, RunInfo},
        {"create", "tavelolite create FILE [--tracks=N] [--rate=HZ] [--title=T] [--author=A]",
         {"tracks", "rate", "title", "author"}, RunCreate},
        {"set",
         "tavelolite set FILE [--record=LIST] [--play=LIST] [--pan=T:P,...] [--volume=T:V,...]\n"
         "                    [--record-mode=mono|stereo] [--playback-mode=mono|stereo] [--protect=on|off]",
         {"record", "play", "pan", "volume", "record-mode", "playback-mode", "protect"}, RunSet},
        {"devices", "tavelolite devices [--audio=portaudio|virtual]", {"audio"}, RunDevices},
    };
    return commands;
}

bool IsCommand(const std::string& word) {
    const auto& c = Commands();
    return std::any_of(c.begin(), c.end(), [&](const Command& cmd) { return word == cmd.name; });
}

std::string UsageText() {
    std::ostringstream out;
    out << "Usage:\n  tavelolite                      the recorder window\n";
    for (const auto& c : Commands()) out << "  " << c.usage << "\n";
    out << "LIST is a comma-separated list of track numbers (empty for none).\n";
    return out.str();
}

long long ParseIntOption(const std::string& name, const std::string& text, long long lo, long long hi) {
    long long v = 0;
    std::size_t used = 0;
    try {
        v = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size())
        throw UsageError("--" + name + " needs a whole number, not \"" + text + "\"");
    if (v < lo || v > hi)
        throw UsageError("--" + name + " must lie between " + std::to_string(lo) + " and " +
                         std::to_string(hi) + ", not " + std::to_string(v));
    return v;
}

std::vector<int> ParseTrackList(const std::string& name, const std::string& text) {
    std::vector<int> tracks;
    if (text.empty()) return tracks;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        tracks.push_back(static_cast<int>(ParseIntOption(name, item, 1, 4)));
    if (!text.empty() && text.back() == ',') throw UsageError("--" + name + " ends with a comma");
    return tracks;
}

int Run(const std::vector<std::string>& args) {
    ZvNullHost host(true);
    Context ctx{host};
    const Command* cmd = nullptr;
    for (const auto& c : Commands())
        if (!args.empty() && args[0] == c.name) cmd = &c;
    if (!cmd) {
        std::cerr << "tavelolite: unknown command \"" << (args.empty() ? "" : args[0]) << "\"\n"
                  << UsageText();
        return kUsage;
    }
    try {
        const Args parsed = Parse(std::vector<std::string>(args.begin() + 1, args.end()), *cmd);
        return cmd->run(parsed, ctx);
    } catch (const UsageError& e) {
        std::cerr << "tavelolite " << cmd->name << ": " << e.what() << "\nUsage: " << cmd->usage << "\n";
        return kUsage;
    } catch (const Failure& e) {
        std::cerr << "tavelolite " << cmd->name << ": " << e.what() << "\n";
        return kFailed;
    } catch (const std::exception& e) {
        std::cerr << "tavelolite " << cmd->name << ": " << e.what() << "\n";
        return kFailed;
    }
}

} // namespace zvcli
