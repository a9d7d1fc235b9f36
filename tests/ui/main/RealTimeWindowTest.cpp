// The window on a real X server (Xvfb) in real time, with short buffers, while two busy
// processes load the machine: a take and an overdub made with the keys, as a musician makes
// them (R arms, Space starts, Space stops), sent through the X server. Every sample compared.

#include "MainWindowTestSupport.h"

#include "startup/ZvProgram.h"
#include "startup/ZvSettings.h"
#include "startup/ZvStartup.h"
#include "ui/controls/ZBarMeter.h"
#include "ui/controls/ZTwoWaySwitch.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace maintest {
namespace {

using testsupport::ReadBytes;

// One X server for the whole program, started before the application is made.
class XServer {
public:
    static XServer& Get() {
        static XServer server;
        return server;
    }
    bool Running() const { return pid_ > 0 && !display_.empty(); }
    const std::string& Display() const { return display_; }
    // Why it is not running, for the test's failure.
    const std::string& Problem() const { return problem_; }
    ~XServer() { Stop(); }

private:
    XServer() {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return;
        // Xvfb has been seen to fail to hand its display number over when started beside a
        // parallel ctest; a second start has always come up.
        for (int attempt = 0; attempt < 3 && !Running(); ++attempt) Start();
    }

    void Start() {
        Stop();
        int fds[2];
        if (pipe(fds) != 0) {
            problem_ = std::string("no pipe: ") + std::strerror(errno);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                  "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The number comes as a line; whatever interrupts the read, read on.
        std::string number;
        char c = 0;
        for (;;) {
            const ssize_t n = read(fds[0], &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            problem_ = "Xvfb gave no display number";
            Stop();
            return;
        }
        display_ = ":" + number;
    }

    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        display_.clear();
    }

    int pid_ = -1;
    std::string display_;
    std::string problem_;
};

// A key through the X server, as a keyboard gives it (the XTEST extension).
void SendKey(const char* key) {
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("xdotool", "xdotool", "key", key, static_cast<char*>(nullptr));
        _exit(127);
    }
}

void Reap() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// Runs the window's events until `done` or the time is up.
bool RunUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        Reap();
    }
    return done();
}

std::int16_t Left(std::int64_t i) {
    return static_cast<std::int16_t>((i * 7919) % 60000 - 30000);
}
std::int16_t Right(std::int64_t i) {
    return static_cast<std::int16_t>((i * 104729) % 50000 - 25000);
}

class RealTimeWindowTest : public MainWindowTest {
protected:
    static void SetUpTestSuite() {
        XServer& x = XServer::Get();
        if (!x.Running()) return;
        setenv("DISPLAY", x.Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    void SetUp() override {
        if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(XServer::Get().Running()) << XServer::Get().Problem();
        if (system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
        MainWindowTest::SetUp();
        SaveSetting("Options", "Initialise", "Yes"); // no first-run defaults over these
        setenv("TAVELOLITE_VIRTUAL_PACE", "realtime", 1);
        SaveSetting("Performance", "TimeSlice", "0.1");
        SaveSetting("Performance", "NoOfBuffers", "8");
        SaveSetting("Performance", "BlockSize", "1");
        // Stereo input of known samples, 20 s of it.
        std::vector<std::uint8_t> bytes;
        for (std::int64_t i = 0; i < 20 * 44100; ++i)
            for (std::int16_t v : {Left(i), Right(i)}) {
                bytes.push_back(static_cast<std::uint8_t>(v & 0xff));
                bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
            }
        input_ = dir.file("input.raw");
        testsupport::WriteBytes(input_, bytes);
        setenv("TAVELOLITE_VIRTUAL_INPUT", input_.c_str(), 1);
    }
    // Opens the recording as `tavelolite FILE` does and makes a take with R, Space, Space.
    void TakeWithKeys(const std::string& path, int seconds) {
        started_ = StartRecorder(path);
        ASSERT_TRUE(started_.window && started_.window->Engine());
        fMain& w = *started_.window;
        w.activateWindow();
        ASSERT_TRUE(RunUntil([&] { return w.isActiveWindow(); }, 5000))
            << "the window has no focus";
        system(("xdotool windowfocus --sync " + std::to_string(w.winId())).c_str());
        SendKey("r");
        ASSERT_TRUE(RunUntil([&] { return w.RecordSelect()->Value() == 1; }, 5000));
        // Space stops the take `seconds` after it starts; meanwhile the meters are watched.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (int t = 1; t <= w.Engine()->NoOfTracks(); ++t)
                peak_ = std::max(peak_, w.ChannelMeter(t)->ShownLevel());
            if (w.CurrentActivity() != fMain::Activity::Idle && !stopAt_.isValid()) stopAt_.start();
            if (stopAt_.isValid() && stopAt_.elapsed() > seconds * 1000 && !stopSent_) {
                stopSent_ = true;
                SendKey("space");
            }
        });
        watch.start(50);
        SendKey("space");
        ASSERT_TRUE(
            RunUntil([&] { return stopSent_ && w.CurrentActivity() == fMain::Activity::Idle; },
                     (seconds + 30) * 1000));
        watch.stop();
    }
    static std::int16_t At(const std::vector<std::uint8_t>& file, int tracks, std::int64_t f,
                           int t) {
        const std::size_t at = 3000 + static_cast<std::size_t>(((f - 1) * tracks + (t - 1)) * 2);
        return static_cast<std::int16_t>(file[at] | (file[at + 1] << 8));
    }

    std::string input_;
    ZvStartupResult started_;
    QElapsedTimer stopAt_;
    bool stopSent_ = false;
    int peak_ = 0;
};

TEST_F(RealTimeWindowTest, ATakeAndAnOverdubMadeWithTheKeysHoldTheInputFrameForFrame) {
    testsupport::BusyProcesses busy(2);
    RecordingRecipe recipe;
    recipe.tracks = 4;
    recipe.rate = 44100;
    const std::string path = Recording("keys.zvw", recipe);
    {
        ZvNullHost host;
        ZvWaveMultitrack e(&host);
        e.setRecordingFileName(path);
        e.LoadWaveFileHeader();
        for (int t = 1; t <= 4; ++t) {
            e.setTrackRecordSetting(t, t <= 2);
            e.setTrackPlaybackSetting(t, false);
        }
        e.Update();
        ASSERT_TRUE(e.UpdateWaveFileHeader());
    }
    TakeWithKeys(path, 2);
    EXPECT_EQ(started_.window->lMessage()->text(), "Recording Stopped");
    auto file = ReadBytes(path);
    const std::int64_t frames = (static_cast<std::int64_t>(file.size()) - 3000) / 8;
    ASSERT_GE(frames, 2 * 44100 - 4410) << "the take is shorter than the time it ran";
    std::int64_t wrong = 0;
    for (std::int64_t f = 1; f <= frames && !wrong; ++f)
        if (At(file, 4, f, 1) != Left(f - 1) || At(file, 4, f, 2) != Right(f - 1) ||
            At(file, 4, f, 3) != 0 || At(file, 4, f, 4) != 0)
            wrong = f;
    EXPECT_EQ(wrong, 0) << "first wrong frame of the take";
    EXPECT_TRUE(started_.window->close());
    started_ = {};

    // The overdub: the take plays (tracks 1 and 2), track 3 takes the input's left channel.
    {
        ZvNullHost host;
        ZvWaveMultitrack e(&host);
        e.setRecordingFileName(path);
        e.LoadWaveFileHeader();
        for (int t = 1; t <= 4; ++t) e.setTrackRecordSetting(t, t == 3);
        e.setTrackPlaybackSetting(1, true);
        e.setTrackPlaybackSetting(2, true);
        e.Update();
        ASSERT_TRUE(e.UpdateWaveFileHeader());
    }
    const auto before = ReadBytes(path);
    stopSent_ = false;
    stopAt_.invalidate();
    peak_ = 0;
    TakeWithKeys(path, 1);
    EXPECT_EQ(started_.window->lMessage()->text(), "Editing Stopped");
    EXPECT_GT(peak_, 0) << "the meters did not move during the overdub";
    file = ReadBytes(path);
    ASSERT_EQ(file.size(), before.size()) << "an overdub keeps the recording's length";
    // Track 3 holds the input from the first frame up to where STOP came, and what it held after.
    std::int64_t end = 1;
    while (end <= frames && At(file, 4, end, 3) == Left(end - 1)) ++end;
    EXPECT_GE(end, 44100 - 4410) << "the overdub kept less than the time it ran";
    std::int64_t wrongAfter = 0, touched = 0;
    for (std::int64_t f = end; f <= frames && !wrongAfter; ++f)
        if (At(file, 4, f, 3) != At(before, 4, f, 3)) wrongAfter = f;
    for (std::int64_t f = 1; f <= frames && !touched; ++f)
        for (int t : {1, 2, 4})
            if (At(file, 4, f, t) != At(before, 4, f, t)) touched = f;
    EXPECT_EQ(wrongAfter, 0) << "track 3 changed after the overdub's end";
    EXPECT_EQ(touched, 0) << "a played track changed";
    EXPECT_TRUE(started_.window->close());
}

} // namespace
} // namespace maintest
