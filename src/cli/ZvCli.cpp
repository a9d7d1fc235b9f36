/*
 * Turns the words of a command line into one run of a command and an exit status. Run passes them
 * to RunCommand, which finds the first word in the command table, lets that entry add its options
 * to a new parser, parses the rest and then calls the function the entry answered. Problems travel
 * as exceptions, and RunCommand turns them into messages and a status. Run then flushes standard
 * output, because a lost output changes the status too. The validators and list parsers here are
 * shared by the commands; a validator judges the text during parsing, and the command converts it
 * afterwards where needed.
 */
#include "cli/ZvCli.h"

#include "cli/ZvCliPass.h"

#include "ZvVersion.h"
#include "storage/ZvFileChecks.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

namespace zvcli {

namespace {

// --help shows the command's own usage lines above CLI11's list of its options.
class CommandFormatter : public CLI::Formatter {
public:
    explicit CommandFormatter(std::string usage) : usage_(std::move(usage)) {}
    // Replaces only the usage part of the help; the description and the option list still come
    // from CLI11's Formatter.
    std::string make_usage(const CLI::App*, std::string) const override {
        return "Usage: " + usage_ + "\n";
    }

private:
    std::string usage_;
};

// "--record=" is an empty list, which CLI11 would take for a missing value.
std::vector<std::string> SplitEmptyValues(std::vector<std::string> words) {
    std::vector<std::string> out;
    for (auto& w : words) {
        // The = must be the last character and the only one: "--record=" becomes "--record" and an
        // empty word, while "--title=a=" stays whole. The length test leaves a bare "--=" alone.
        if (w.size() > 3 && w.rfind("--", 0) == 0 && w.back() == '=' &&
            w.find('=') == w.size() - 1) {
            out.push_back(w.substr(0, w.size() - 1));
            out.emplace_back();
        } else {
            out.push_back(std::move(w));
        }
    }
    return out;
}

// CLI11's words for arguments it did not expect, in ours.
std::string Unexpected(const std::vector<std::string>& extras) {
    std::string out;
    for (const auto& x : extras) {
        out += out.empty() ? "" : "; ";
        // A lone "-" counts as an argument, not as an option. For "--foo=3" only "--foo" is named.
        if (x.size() > 1 && x[0] == '-')
            out += "unknown option " + x.substr(0, x.find('='));
        else
            out += "unexpected argument \"" + x + "\"";
    }
    return out.empty() ? "unexpected arguments" : out;
}

std::optional<long long> WholeNumber(const std::string& text) {
    long long v = 0;
    // from_chars takes no plus sign, so it is stepped over: "+5" gives 5. The end test below
    // refuses leftovers such as "12x", and a number too large for long long fails through ec.
    const char* first = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::string Number(double v) {
    // A stream drops the trailing zeros that std::to_string would add, so 0.1 reads "0.1" and not
    // "0.100000".
    std::ostringstream s;
    s << v;
    return s.str();
}

} // namespace

const std::vector<Command>& Commands() {
    // Built at the first call and not changed after, so pointers and references to its entries
    // stay valid. UsageText lists the entries in this order.
    static const std::vector<Command> commands = {
        {"info", "Prints the recording's header as \"Key: value\" lines.", "tavelolite info FILE",
         DeclareInfo},
        {"create", "Creates an empty recording.",
         "tavelolite create FILE [--tracks=N] [--rate=HZ] [--title=T] [--author=A]", DeclareCreate},
        {"set", "Changes the recording's track selections, mixer settings, modes and protection.",
         "tavelolite set FILE [--record=LIST] [--play=LIST] [--pan=T:P,...] [--volume=T:V,...]\n"
         "                    [--record-mode=mono|stereo] [--playback-mode=mono|stereo] "
         "[--protect=on|off]",
         DeclareSet},
        {"record", "Records from the input device into the recording's record tracks.",
         "tavelolite record FILE --seconds=S [--start=FRAME] [--replace] [common options]",
         DeclareRecord},
        {"play", "Plays the tracks selected for playback, with their pans and faders.",
         "tavelolite play FILE [--seconds=S] [--start=FRAME] [--stop=FRAME] [common options]",
         DeclarePlay},
        {"overdub",
         "Records into the record tracks while the other tracks selected for playback play.",
         "tavelolite overdub FILE [--seconds=S] [--start=FRAME] [--stop=FRAME] [common options]",
         DeclareOverdub},
        {"undo", "Puts the recording back as it was before its last take.", "tavelolite undo FILE",
         DeclareUndo},
        {"redo", "Gives the recording back the take its last undo took away.",
         "tavelolite redo FILE", DeclareRedo},
        {"mixdown",
         "Mixes the tracks selected for playback into a file, with their pans and faders.",
         "tavelolite mixdown FILE OUT [--start=FRAME] [--stop=FRAME]  (OUT ending in .wav or "
         ".flac: a WAV or FLAC file; - : standard output)",
         DeclareMixdown},
        {"devices", "Lists the sound devices, their formats and the device check.",
         "tavelolite devices [--audio=jack|portaudio|virtual] [--in=ID] [--out=ID]",
         DeclareDevices},
        {"latency",
         "Measures the round trip from the output to the input (connect them with a cable) and "
         "stores it, so overdubs land in time.",
         "tavelolite latency [--rate=HZ] [common options]", DeclareLatency},
        {"import",
         "Brings an audio file into one track, or a stereo file into two, from a start frame.",
         "tavelolite import FILE AUDIO --track=N[,M] [--start=FRAME]", DeclareImport},
    };
    return commands;
}

bool IsCommand(const std::string& word) {
    const auto& c = Commands();
    return std::any_of(c.begin(), c.end(), [&](const Command& cmd) { return word == cmd.name; });
}

std::string UsageText() {
    std::ostringstream out;
    out << "Usage:\n  tavelolite                      the recorder window\n"
           "  tavelolite FILE.zvw             the recorder window with that recording\n";
    for (const auto& c : Commands()) out << "  " << c.usage << "\n";
    out << "common options: " << kPassOptionsUsage << "\n"
        << "LIST is a comma-separated list of track numbers (empty for none).\n"
        << "tavelolite COMMAND --help tells more of a command; tavelolite --version its version.\n";
    return out.str();
}

// CLI11 keeps a reference to file and fills it while parsing, so the string must outlive this
// call. A missing FILE is a parse error and ends with status 2.
void AddFileArgument(CLI::App& cmd, std::string& file) {
    cmd.add_option("FILE", file, "the recording file")->required();
}

CLI::Validator WholeNumberIn(long long lo, long long hi) {
    const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
    return CLI::Validator(
        [lo, hi, range](std::string& text) -> std::string {
            // By CLI11's convention an empty answer accepts the text, and any other answer is the
            // error message.
            const auto v = WholeNumber(text);
            if (v && *v >= lo && *v <= hi) return {};
            return "\"" + text + "\" is not a whole number from " + range;
        },
        range);
}

CLI::Validator NumberIn(double lo, double hi, bool aboveLo) {
    const std::string range =
        (aboveLo ? "above " + Number(lo) + " up to " : "from " + Number(lo) + " to ") + Number(hi);
    return CLI::Validator(
        [lo, hi, aboveLo, range](std::string& text) -> std::string {
            double v = 0;
            // from_chars also reads "inf" and "nan" as numbers, which is why isfinite is asked
            // below. With aboveLo the lower bound itself is refused.
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            const bool parsed =
                !text.empty() && ec == std::errc() && end == text.data() + text.size();
            if (parsed && std::isfinite(v) && (aboveLo ? v > lo : v >= lo) && v <= hi) return {};
            return "\"" + text + "\" is not a number " + range;
        },
        range);
}

CLI::Validator TrackListText() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // Empty text must pass here, because the comma added below would make it one empty
            // item and refuse it. That same comma gets "1," refused, where getline alone would
            // drop the missing last item.
            if (text.empty()) return {};
            std::stringstream in(text + ",");
            std::string item;
            while (std::getline(in, item, ',')) {
                const auto v = WholeNumber(item);
                if (!v || *v < 1 || *v > 4)
                    return "\"" + text +
                           "\" is not a list of track numbers from 1 to 4 (such as 1,2)";
            }
            return {};
        },
        "1,2,...");
}

std::vector<int> ParseTrackList(const std::string& text) {
    std::vector<int> tracks;
    std::stringstream in(text);
    std::string item;
    // Skips items that are not numbers and checks no range, so it depends on TrackListText having
    // accepted the text. Order and repeats stay: "2,1,1" gives 2, 1, 1.
    while (std::getline(in, item, ','))
        if (const auto v = WholeNumber(item)) tracks.push_back(static_cast<int>(*v));
    return tracks;
}

namespace {

int RunCommand(const std::vector<std::string>& args) {
    const std::string first = args.empty() ? "" : args[0];
    if (first == "--help" || first == "-h" || first == "help") {
        std::cout << UsageText();
        return kDone;
    }
    if (first == "--version") {
        std::cout << "tavelolite " << TAVELO_VERSION_TEXT << "\n";
        return kDone;
    }
    const Command* cmd = nullptr;
    for (const auto& c : Commands())
        if (first == c.name) cmd = &c;
    // A command line without any words ends here too, as first is then empty.
    if (!cmd) {
        std::cerr << "tavelolite: "
                  << (first.size() > 1 && first[0] == '-' ? "unknown option \""
                                                          : "unknown command \"")
                  << ShownText(first) << "\"\n"
                  << UsageText();
        return kUsage;
    }

    CLI::App app(cmd->summary, std::string("tavelolite ") + cmd->name);
    app.formatter(std::make_shared<CommandFormatter>(cmd->usage));
    // Options copy these defaults when they are added, so this must come before declare. A
    // repeated option then counts by its last value: --rate=32000 --rate=44100 gives 44100 instead
    // of an error.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    const CommandRun run = cmd->declare(app);
    const auto fail = [&](const std::string& message) {
        std::cerr << "tavelolite " << cmd->name << ": " << ShownLines(message)
                  << "\nUsage: " << cmd->usage << "\n";
        return kUsage;
    };
    // CallForHelp and ExtrasError derive from ParseError, so their handlers stand before the
    // general one, which would otherwise catch them.
    try {
        std::vector<std::string> words = SplitEmptyValues({args.begin() + 1, args.end()});
        std::reverse(words.begin(), words.end()); // CLI11 takes the last word first
        app.parse(words);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return kDone;
    } catch (const CLI::ExtrasError&) {
        return fail(Unexpected(app.remaining()));
    } catch (const CLI::ParseError& e) {
        // Whatever CLI11's own code for it, bad usage is 2.
        return e.get_exit_code() == 0 ? kDone : fail(e.what());
    }

    CommandHost host(cmd->name);
    Context ctx{host, cmd->name};
    // UsageError is caught before std::exception, its base, because it also shows the usage and
    // gives status 2. Other standard exceptions, Failure among them, give 1.
    try {
        return run(ctx);
    } catch (const UsageError& e) {
        return fail(e.what());
    } catch (const std::exception& e) {
        std::cerr << "tavelolite " << cmd->name << ": " << ShownLines(e.what()) << "\n";
        return kFailed;
    }
}

} // namespace

int Run(const std::vector<std::string>& args) {
    const int status = RunCommand(args);
    // What a command printed is part of what it did: a standard output that could not take it
    // (a full disk, a closed pipe) makes the command a failure.
    errno = 0;
    // The C++ stream goes first, as its output may pass into stdout's buffer, which fflush then
    // writes out. errno was cleared so that an old value is not taken for the reason.
    std::cout.flush();
    int err = errno;
    if (std::fflush(stdout) != 0 && errno != 0) err = errno;
    // ferror also remembers a write that failed earlier, while the command ran. Its errno may be
    // gone by now, so EIO stands in below.
    if (!std::ferror(stdout) && std::cout.good()) return status;
    if (err == 0) err = EIO;
    std::cerr << "tavelolite" << (args.empty() || !IsCommand(args[0]) ? "" : " " + args[0])
              << ": standard output could not be written: " << std::strerror(err) << "\n";
    // A command that had already failed keeps its own status; only a done one turns into failed.
    return status == kDone ? kFailed : status;
}

} // namespace zvcli
