// The command line's own words: exit codes, where help and errors go, and the forms an option
// may take.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include "ZvVersion.h"

using testsupport::RunProgram;
using testsupport::TempDir;

// Each case fixes both streams: the words expected on one, and silence on the other. That keeps
// help usable in a pipe and errors out of captured output.
TEST(CliParser, ExitCodesAndWhereTheWordsGo) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    // The recording exists, so a missing file cannot be the cause of the refusals below.
    ASSERT_EQ(RunProgram({"create", song, "--tracks", "2"}).exitCode, 0);

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out; // found on standard output (nullptr: it stays empty)
        const char* err; // found on standard error (nullptr: it stays empty)
    };
    // Errors found before a command is known start with "tavelolite:", those inside a command with
    // its name too, as in "tavelolite set:". The number cases sit just outside the limits (9 for 1
    // to 8, 0.05 for 0.1 to 16) or are words that number parsers accept: nan compares false with
    // any limit, so a check that only refuses values too low would let it pass. The version line
    // is joined from adjacent literals, so TAVELO_VERSION_TEXT must be a string literal.
    const Case cases[] = {
        {{"--version"}, 0, "tavelolite " TAVELO_VERSION_TEXT "\n", nullptr},
        {{"--help"}, 0, "common options: --audio=jack|portaudio|virtual", nullptr},
        {{"-h"}, 0, "Usage:\n", nullptr},
        {{"--bogus"}, 2, nullptr, "tavelolite: unknown option \"--bogus\"\nUsage:\n"},
        {{"-x"}, 2, nullptr, "unknown option \"-x\""},
        {{"-"}, 2, nullptr, "Usage:\n"},
        {{"frobnicate"}, 2, nullptr, "unknown command \"frobnicate\""},
        {{"info", "--help"}, 0, "Usage: tavelolite info FILE\n", nullptr},
        {{"record", "--help"}, 0, "--time-slice", nullptr},
        {{"set", song, "--bogus"},
         2,
         nullptr,
         "tavelolite set: unknown option --bogus\nUsage: tavelolite set FILE"},
        {{"set", song, "other.zvw"}, 2, nullptr, "unexpected argument \"other.zvw\""},
        {{"set", song, "--pan"}, 2, nullptr, "--pan"},
        {{"create", dir.file("x.zvw"), "--tracks", "4.5"},
         2,
         nullptr,
         "\"4.5\" is not a whole number from 1 to 4"},
        {{"record", song, "--seconds", "nan"}, 2, nullptr, "\"nan\" is not a number above 0"},
        {{"record", song, "--seconds=1", "--time-slice=0.05"},
         2,
         nullptr,
         "\"0.05\" is not a number from 0.1 to 16"},
        {{"record", song, "--seconds=1", "--time-slice=inf"}, 2, nullptr, "--time-slice"},
        {{"record", song, "--seconds=1", "--block-size=9"},
         2,
         nullptr,
         "\"9\" is not a whole number from 1 to 8"},
        {{"record", song, "--seconds=1", "--start=0"}, 2, nullptr, "--start"},
        {{"record", song, "--seconds=1", "--audio=alsa"},
         2,
         nullptr,
         "\"alsa\" is not jack, portaudio or virtual"},
        {{"record", song, "--seconds=1", "--out=5", "--audio=virtual"},
         2,
         nullptr,
         "--out must lie between -1 and 0"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const auto r = RunProgram(c.args);
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        // A null pointer asks for an empty stream, while a text only has to occur somewhere in it.
        if (c.out)
            EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        else
            EXPECT_EQ(r.out, "");
        if (c.err)
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err, "");
    }
}

// Values are set in both forms and read back through info, so a value lost or given to the wrong
// option shows in the printed lines.
TEST(CliParser, OptionsTakeTheirValueAfterAnEqualsSignOrAsTheNextWord) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    // The title starts with two dashes on purpose: the word after --title is its value even when
    // it looks like an option.
    ASSERT_EQ(
        RunProgram({"create", song, "--tracks", "3", "--rate=22050", "--title", "--x--"}).exitCode,
        0);
    // An empty value after the equals sign is still a value: --play= clears the played tracks.
    // TRACK:VALUE changes one track only, so 2:7 turns the volumes 56,56,56 into 56,7,56.
    ASSERT_EQ(
        RunProgram({"set", song, "--record", "3", "--pan", "1:-32", "--volume=2:7", "--play="})
            .exitCode,
        0);
    // The last of a repeated option holds, as with most tools.
    ASSERT_EQ(RunProgram({"set", song, "--protect=on", "--protect", "off"}).exitCode, 0);
    const auto r = RunProgram({"info", song});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The newline ends each expected text, so a longer value such as "Tracks: 30" does not match.
    for (const char* line :
         {"Tracks: 3\n", "SampleRate: 22050\n", "Title: --x--\n", "RecordTracks: 3\n",
          "PlaybackTracks: \n", "Pan: -32,0,0\n", "Volume: 56,7,56\n", "Protected: no\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
}

TEST(CliParser, RecordTakesEveryCommonOption) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    ASSERT_EQ(RunProgram({"create", song, "--tracks=2"}).exitCode, 0);
    // Both option forms are mixed here, and "-1" must be taken as the value of --in although it
    // starts with a dash. A tenth of a second on the virtual device keeps the run short.
    const auto r =
        RunProgram({"record", song, "--seconds", "0.1", "--audio", "virtual", "--in", "-1",
                    "--out=0", "--time-slice", "0.5", "--buffers", "4", "--block-size", "2"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Recorded "), std::string::npos) << r.out;
}
