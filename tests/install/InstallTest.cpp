// The program as a desktop finds it once installed: `cmake --install` into a prefix of the test's
// own, each installed file checked by its own validator (each check skipped, saying so, where
// the validator is not installed), the recording's file type recognised by name and by content,
// and the installed program run from a prefix that is neither the build tree nor where it was
// first installed.

#include "support/TestSupport.h"

#include <QMimeDatabase>
#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::RunCommand;

namespace {

const std::string kAppId = "org.tavelolite.TaveloLite";

bool Have(const std::string& program) {
    return RunCommand({"sh", "-c", "command -v " + program}).exitCode == 0;
}

// One install for every test of the process, into the process's private folder.
const fs::path& Installed() {
    static const fs::path prefix = [] {
        const fs::path p = testsupport::TestRoot() / "prefix";
        const auto r = RunCommand({"cmake", "--install", TAVELO_BUILD_DIR, "--prefix", p.string()},
                                  {}, 300);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return p;
    }();
    return prefix;
}

} // namespace

TEST(Install, PutsEachFileWhereTheDesktopLooksForIt) {
    const fs::path& p = Installed();
    const std::vector<std::string> files = {
        "bin/tavelolite",
        "lib/libzvwave.so",
        "share/tavelolite/htmlhelp/TaveloLite.htm",
        "share/tavelolite/pictures/logo.svg",
        "share/tavelolite/rights/TaveloLiteRights.html",
        "share/applications/" + kAppId + ".desktop",
        "share/mime/packages/" + kAppId + ".xml",
        "share/metainfo/" + kAppId + ".metainfo.xml",
        "share/man/man1/tavelolite.1",
        "share/icons/hicolor/scalable/apps/" + kAppId + ".svg",
        "share/icons/hicolor/16x16/apps/" + kAppId + ".png",
        "share/icons/hicolor/48x48/apps/" + kAppId + ".png",
        "share/icons/hicolor/256x256/apps/" + kAppId + ".png",
    };
    for (const std::string& f : files) EXPECT_TRUE(fs::is_regular_file(p / f)) << f;
    // The desktop opens a recording with the program, giving it the file.
    const auto desktop = testsupport::ReadBytes((p / "share/applications" / (kAppId + ".desktop")).string());
    const std::string text(desktop.begin(), desktop.end());
    EXPECT_NE(text.find("Exec=tavelolite %f\n"), std::string::npos);
    EXPECT_NE(text.find("MimeType=application/x-tavelolite-recording;\n"), std::string::npos);
    EXPECT_NE(text.find("Icon=" + kAppId + "\n"), std::string::npos);
}

TEST(Install, EachFilePassesItsValidator) {
    const fs::path& p = Installed();
    struct Check {
        const char* validator;
        std::vector<std::string> command;
    };
    const std::vector<Check> checks = {
        {"desktop-file-validate",
         {"desktop-file-validate", (p / "share/applications" / (kAppId + ".desktop")).string()}},
        {"appstreamcli",
         {"appstreamcli", "validate", "--no-net",
          (p / "share/metainfo" / (kAppId + ".metainfo.xml")).string()}},
        // man says nothing on standard error for a page without faults.
        {"man", {"sh", "-c", "man --warnings -l \"$0\" >/dev/null", (p / "share/man/man1/tavelolite.1").string()}},
        {"xmllint", {"xmllint", "--noout", (p / "share/mime/packages" / (kAppId + ".xml")).string()}},
    };
    int ran = 0;
    for (const Check& c : checks) {
        if (!Have(c.validator)) {
            std::printf("[ SKIPPED  ] %s is not installed: not checked\n", c.validator);
            continue;
        }
        ++ran;
        const auto r = RunCommand(c.command, {"LC_ALL=C.UTF-8"});
        EXPECT_EQ(r.exitCode, 0) << c.validator << ":\n" << r.out << r.err;
        if (std::string(c.validator) == "man") {
            EXPECT_EQ(r.err, "") << "man's warnings";
        }
    }
    if (ran == 0) GTEST_SKIP() << "no validator is installed";
}

TEST(Install, ARecordingIsKnownByItsNameAndByItsSignature) {
    if (!Have("update-mime-database")) GTEST_SKIP() << "shared-mime-info is not installed";
    // The system's types and ours, as a desktop would have them after installing.
    const fs::path share = testsupport::TestRoot() / "mime-share";
    fs::create_directories(share / "mime/packages");
    fs::copy_file(Installed() / "share/mime/packages" / (kAppId + ".xml"),
                  share / "mime/packages" / (kAppId + ".xml"));
    const auto r = RunCommand({"update-mime-database", (share / "mime").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    setenv("XDG_DATA_DIRS", (share.string() + ":/usr/share").c_str(), 1);

    testsupport::TempDir dir;
    const std::string recording = dir.file("song.zvw");
    ASSERT_EQ(testsupport::RunProgram({"create", recording, "--tracks=2"}).exitCode, 0);
    fs::copy_file(recording, dir.file("renamed.bin"));
    testsupport::WriteBytes(dir.file("notes.bin"), {'h', 'i', '\n'});
    const QMimeDatabase db;
    auto type = [&](const std::string& path, QMimeDatabase::MatchMode mode) {
        return db.mimeTypeForFile(QString::fromStdString(path), mode).name().toStdString();
    };
    const std::string ours = "application/x-tavelolite-recording";
    EXPECT_EQ(type(recording, QMimeDatabase::MatchExtension), ours);
    EXPECT_EQ(type(dir.file("renamed.bin"), QMimeDatabase::MatchContent), ours)
        << "the signature, whatever the name";
    EXPECT_NE(type(dir.file("notes.bin"), QMimeDatabase::MatchContent), ours);
}

// The installed tree moved somewhere else still finds its mixing library and resources: a
// recording made, recorded and mixed down by the moved program, and its window started.
TEST(Install, TheProgramRunsFromWhereverTheInstallIsMoved) {
    const fs::path moved = testsupport::TestRoot() / "moved";
    fs::remove_all(moved);
    fs::copy(Installed(), moved, fs::copy_options::recursive);
    const std::string program = (moved / "bin/tavelolite").string();
    testsupport::TempDir dir;
    const std::string song = dir.file("song.zvw");
    const std::vector<std::vector<std::string>> steps = {
        {program, "create", song, "--tracks=2", "--rate=22050"},
        {program, "set", song, "--record=1,2", "--play=1,2"},
        {program, "record", song, "--seconds=1", "--audio=virtual"},
        {program, "mixdown", song, dir.file("mix.wav")},
    };
    for (const auto& step : steps) {
        const auto r = RunCommand(step);
        ASSERT_EQ(r.exitCode, 0) << step[1] << ": " << r.err;
        if (step[1] == "mixdown") {
            EXPECT_NE(r.out.find("Loudness: "), std::string::npos) << r.out;
        }
    }
    EXPECT_GT(fs::file_size(dir.file("mix.wav")), 44u + 22050u * 4);

    // The window, offscreen: it shows and keeps running (ended here after a moment), or, in a
    // build without one, ends at once; either way without a missing file or library.
    const std::string log = dir.file("window.log");
    const int pid = testsupport::StartCommand({program}, {"QT_QPA_PLATFORM=offscreen"}, log);
    ASSERT_GT(pid, 0);
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 30 && done == 0; ++i) {
        ::usleep(100000);
        done = ::waitpid(pid, &status, WNOHANG);
    }
    if (done == 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, &status, 0);
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const auto bytes = testsupport::ReadBytes(log);
    const std::string said(bytes.begin(), bytes.end());
    for (const char* fault : {"could not be loaded", "cannot be found", "not found", "No such file"})
        EXPECT_EQ(said.find(fault), std::string::npos) << said;
}
