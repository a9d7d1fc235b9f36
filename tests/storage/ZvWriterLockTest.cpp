/*
 * Exercises a lock that lets one writer hold a file, through its answers and its effect on the
 * file. A forked child plays the other program: it takes the lock, reports through a pipe and
 * sleeps until killed, so the test knows the lock is held before it tries its own. The remaining
 * tests cover the paths Take turns down, and what a holder learns about its file while it is
 * resized, replaced or removed.
 */
#include "storage/ZvWriterLock.h"
#include "storage/ZvRawFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::TempDir;

namespace {

// A child process that takes the lock on path and keeps it until it is killed.
pid_t HoldInChild(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        ZvWriterLock lock;
        const char ok = lock.Take(path) ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        // Leaving the function would end the lock object's life and let the child run on into the
        // caller's test.
        for (;;) pause();
    }
    // The read blocks until the child has tried the lock, so no sleep is needed; starting from 'n'
    // makes a failed read count as a refusal.
    char ok = 'n';
    (void)!read(ready[0], &ok, 1);
    close(ready[0]);
    close(ready[1]);
    return ok == 'y' ? pid : -1;
}

} // namespace

TEST(ZvWriterLock, OneWriterAtATimeInThisProgramOrAnother) {
    TempDir dir;
    const std::string path = dir.file("take.zvw");
    testsupport::WriteBytes(path, std::vector<std::uint8_t>(100, 7));

    ZvWriterLock first, second;
    ASSERT_TRUE(first.Take(path)) << first.Refusal();
    // Two objects in one process conflict as well, and the refusal then names this program rather
    // than a process number.
    EXPECT_FALSE(second.Take(path));
    EXPECT_EQ(second.Error(), EWOULDBLOCK);
    EXPECT_EQ(second.Refusal(), "is already being written by this program");
    first.Release();
    ASSERT_TRUE(second.Take(path)) << "released, it is free";
    second.Release();

    const pid_t holder = HoldInChild(path);
    ASSERT_GT(holder, 0);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(first.Take(path));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1))
        << "refused at once";
    EXPECT_EQ(first.HolderPid(), holder);
    EXPECT_EQ(first.Refusal(), "is in use by another program (process " + std::to_string(holder) +
                                   ") that is writing it");
    EXPECT_EQ(testsupport::ReadBytes(path), std::vector<std::uint8_t>(100, 7))
        << "readers are not blocked";

    // The lock dies with its holder, however it goes.
    kill(holder, SIGKILL);
    // Once the child is reaped its descriptors are closed; trying straight after kill could still
    // meet the lock.
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(first.Take(path)) << first.Refusal();
}

TEST(ZvWriterLock, OnlyAnExistingWritableRegularFileIsTaken) {
    TempDir dir;
    const std::string fifo = dir.file("fifo.zvw");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string readOnly = dir.file("ro.zvw");
    testsupport::WriteBytes(readOnly, {1, 2, 3});
    chmod(readOnly.c_str(), 0444);

    struct Case {
        std::string path;
        const char* refusal;
    } const cases[] = {
        {fifo, "is not a regular file"},
        {dir.path().string(), "is not a regular file"},
        {dir.file("missing.zvw"), "cannot be written: No such file or directory"},
        {readOnly, "cannot be written: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ZvWriterLock lock;
        EXPECT_FALSE(lock.Take(c.path));
        EXPECT_EQ(lock.Refusal(), c.refusal);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.zvw"))) << "never created";

    // The raw file refuses a fifo the same way, in every mode, without waiting for a writer.
    for (int mode : {ZvRawFile::ModeRead, ZvRawFile::ModeWrite, ZvRawFile::ModeReadWrite}) {
        ZvRawFile f;
        f.Init(mode, fifo, false);
        EXPECT_FALSE(f.OpenFile());
        EXPECT_EQ(f.LastErrorText(), "not a regular file");
    }
}

TEST(ZvWriterLock, TellsWhatBecameOfTheFile) {
    TempDir dir;
    const std::string path = dir.file("take.zvw");
    testsupport::WriteBytes(path, {1, 2, 3, 4, 5, 6});
    ZvWriterLock lock;
    ASSERT_TRUE(lock.Take(path));
    EXPECT_EQ(lock.CheckName(), ZvWriterLock::NameState::Same);
    EXPECT_EQ(lock.Length(), 6);
    std::uint8_t bytes[4] = {};
    // The second argument is a byte offset: four bytes from 2 end exactly at the sixth, the last
    // there is.
    ASSERT_TRUE(lock.Peek(bytes, 2));
    EXPECT_EQ(bytes[0], 3);
    EXPECT_FALSE(lock.Peek(bytes, 4)) << "only two bytes are left there";
    const std::uint8_t header[2] = {9, 9};
    ASSERT_TRUE(lock.WriteAt(header, 0));
    EXPECT_EQ(testsupport::ReadBytes(path)[1], 9);

    std::filesystem::resize_file(path, 2);
    // The file was cut through its path, not through the lock, and Length still follows.
    EXPECT_EQ(lock.Length(), 2);
    testsupport::WriteBytes(dir.file("other"), {0});
    // The rename puts another file under the path, while the lock still has the one it took: hence
    // Replaced, and Gone once the path names nothing.
    std::filesystem::rename(dir.file("other"), path);
    EXPECT_EQ(lock.CheckName(), ZvWriterLock::NameState::Replaced);
    std::filesystem::remove(path);
    EXPECT_EQ(lock.CheckName(), ZvWriterLock::NameState::Gone);
}
