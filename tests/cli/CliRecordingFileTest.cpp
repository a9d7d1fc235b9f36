/*
 * Tests create, info and set on recording files, with no sound device involved. Settings are
 * written by one run of the program and read back by a later info, so what is checked is what
 * reached the disk; Line picks single values out of info's text. The error test then goes through
 * unusable files and bad options, and ends by checking that refused commands neither made a file
 * nor changed the recording.
 */
#include "engine/ZvWaveMultitrack.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using testsupport::RunProgram;
using testsupport::TempDir;

namespace {

// Looks for the key at the start of a line, so "Tracks" does not match inside "RecordTracks: 1,2".
// The very first line has no newline before it and is tested apart, at position 0. An absent key
// gives "<missing>", which keeps it distinct from an empty value, such as PlaybackTracks with
// nothing played.
std::string Line(const std::string& out, const std::string& key) {
    const auto at = out.find("\n" + key + ": ");
    const auto start =
        at == std::string::npos ? (out.rfind(key + ": ", 0) == 0 ? 0 : std::string::npos) : at + 1;
    if (start == std::string::npos) return "<missing>";
    const auto end = out.find('\n', start);
    // The 2 skips the colon and the space: for "Tracks: 2" at the start, 9 - 0 - 6 - 2 leaves one
    // character from position 8. If no newline follows, the length is huge and substr stops at the
    // end of the text.
    return out.substr(start + key.size() + 2, end - start - key.size() - 2);
}

} // namespace

TEST(CliRecordingFile, CreateInfoAndSet) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    auto r = RunProgram({"create", song, "--tracks=2", "--rate=44100", "--title=  My Song  "});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Without sound the file ends at byte 1354, well before byte 3000 where the samples would
    // begin.
    EXPECT_EQ(std::filesystem::file_size(song), 1354u);

    r = RunProgram({"info", song});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const char* keys[] = {"Tracks",    "SampleRate",   "Frames",         "Title",
                          "Author",    "Created",      "RecordMode",     "PlaybackMode",
                          "Protected", "RecordTracks", "PlaybackTracks", "Volume",
                          "Pan"};
    std::string expectedOrder;
    std::size_t pos = 0;
    for (const char* k : keys) {
        // Each search starts where the last key was found, so a key printed earlier than its place
        // in the list is not found.
        const auto at = r.out.find(std::string(k) + ": ", pos);
        ASSERT_NE(at, std::string::npos) << k << " missing or out of order in\n" << r.out;
        pos = at;
    }
    EXPECT_EQ(Line(r.out, "Tracks"), "2");
    EXPECT_EQ(Line(r.out, "SampleRate"), "44100");
    EXPECT_EQ(Line(r.out, "Frames"), "0");
    EXPECT_EQ(Line(r.out, "Title"), "My Song");
    EXPECT_EQ(Line(r.out, "RecordTracks"), "1,2");
    EXPECT_EQ(Line(r.out, "Volume"), "56,56");
    EXPECT_EQ(Line(r.out, "Pan"), "0,0");
    EXPECT_EQ(Line(r.out, "Protected"), "no");
    // The time changes from run to run, so only its length is fixed.
    EXPECT_EQ(Line(r.out, "Created").size(), 19u);

    // Only the named tracks change: track 2 keeps pan 0 and track 1 keeps volume 56. The empty
    // --play= stops playback of both.
    r = RunProgram({"set", song, "--record=2", "--pan=1:-32", "--volume=2:0",
                    "--playback-mode=mono", "--play="});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunProgram({"info", song});
    EXPECT_EQ(Line(r.out, "RecordTracks"), "2");
    EXPECT_EQ(Line(r.out, "PlaybackTracks"), "");
    EXPECT_EQ(Line(r.out, "Pan"), "-32,0");
    EXPECT_EQ(Line(r.out, "Volume"), "56,0");
    EXPECT_EQ(Line(r.out, "PlaybackMode"), "mono");

    // Protection guards the record tracks until it is taken off.
    ASSERT_EQ(RunProgram({"set", song, "--protect=on"}).exitCode, 0);
    r = RunProgram({"set", song, "--record=1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("write protected"), std::string::npos) << r.err;
    EXPECT_EQ(RunProgram({"set", song, "--pan=2:5"}).exitCode, 0) << "mixing stays free";
    // Taking protection off and choosing a track work in one command, so the new protection has to
    // count when the record tracks are checked.
    ASSERT_EQ(RunProgram({"set", song, "--protect=off", "--record=1"}).exitCode, 0);
    r = RunProgram({"info", song});
    EXPECT_EQ(Line(r.out, "Protected"), "no");
    EXPECT_EQ(Line(r.out, "RecordTracks"), "1");

    // A recording with sound reports its frames; the header rewrite keeps them.
    std::filesystem::resize_file(song, 3000 + 4 * 1000);
    ASSERT_EQ(RunProgram({"set", song, "--volume=1:10"}).exitCode, 0);
    // set must rewrite the header in place. Writing the file anew from the header alone would
    // bring it back to 1354 bytes and lose the sound.
    EXPECT_EQ(std::filesystem::file_size(song), 3000u + 4 * 1000);
    EXPECT_EQ(Line(RunProgram({"info", song}).out, "Frames"), "1000");
}

TEST(CliRecordingFile, ErrorsAreClearSentencesWithTheirStatus) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    ASSERT_EQ(RunProgram({"create", song, "--tracks=2"}).exitCode, 0);
    // Three bytes fail the length check. The 2000 bytes of the next file pass it, and so reach the
    // signature check.
    testsupport::WriteBytes(dir.file("notes.zvw"), {'h', 'i', '\n'});
    auto text = std::vector<std::uint8_t>(2000, 'x');
    testsupport::WriteBytes(dir.file("big.zvw"), text);
    // Made read-only below. The refusal it should cause needs an ordinary user, as root may write
    // whatever the mode says.
    const std::string readOnly = dir.file("ro.zvw");
    ASSERT_EQ(RunProgram({"create", readOnly}).exitCode, 0);
    ::chmod(readOnly.c_str(), 0444);

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Three record tracks are wrong in any recording and give status 2, while track 4 is wrong
    // only because this one has two, which takes reading the file and gives 1. Likewise a bad rate
    // is a usage error, but a folder that does not exist is found only on creating the file.
    const Case cases[] = {
        {{"info", dir.file("missing.zvw")}, 1, "No such file or directory"},
        {{"info", dir.file("notes.zvw")},
         1,
         "is not a recording: it is shorter than a recording's header"},
        {{"info", dir.file("big.zvw")}, 1, "does not start with a recording's signature"},
        {{"set", readOnly, "--pan=1:3"},
         1,
         "ro.zvw cannot be written: Permission denied; nothing was changed."},
        {{"set", song, "--record=1,2,3"}, 2, "no more than two tracks"},
        {{"set", song, "--record=4"}, 1, "there is no track 4"},
        {{"set", song, "--pan=1:40"}, 2, "values -32 to 32"},
        {{"set", song, "--volume=1"}, 2, "TRACK:VALUE"},
        {{"set", song, "--protect=maybe"}, 2, "on or off"},
        {{"set", song, "--colour=red"}, 2, "unknown option --colour"},
        {{"create", song}, 1, "already exists"},
        {{"create", dir.file("x.zvw"), "--rate=96000"}, 2, "11025, 22050, 32000, 44100 or 48000"},
        {{"create", dir.file("x.zvw"), "--tracks=5"}, 2, "\"5\" is not a whole number from 1 to 4"},
        {{"create", dir.file("no/such/folder/x.zvw")}, 1, "cannot create"},
        {{"info"}, 2, "FILE is required"},
        {{"frobnicate"}, 2, "unknown command"},
    };
    for (const Case& c : cases) {
        const auto r = RunProgram(c.args);
        // With a single word, the last argument is the command itself, so it is not named twice.
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args.back() : std::string()));
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // Two cases above name this file with a bad rate or track count, so options must be checked
    // before the file is made.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.zvw")));
    // A refused set changed nothing.
    const auto r = RunProgram({"info", song});
    // These are still the values from create, although cases above tried to change both in this
    // recording.
    EXPECT_EQ(Line(r.out, "Pan"), "0,0");
    EXPECT_EQ(Line(r.out, "RecordTracks"), "1,2");
}
