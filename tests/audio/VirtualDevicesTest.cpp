// The device layer's rules, on the built-in virtual devices (the test main selects them and the
// fast pace; tests that need real time say so).

#include "audio/ZvWaveAudio.h"
#include "audio/ZvWaveBackend.h"

#include "AudioTestHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <poll.h>
#include <thread>

using namespace zvaudio;
using namespace audiotest;
using testsupport::TempDir;
using namespace std::chrono_literals;

namespace {

// Two channels of 16 bits make a frame of 4 bytes, so a second is 44100 * 4 = 176400 bytes. The
// buffer sizes below that are written as frames * 4 rest on this.
const ZvWaveFormat kStereo44 = Pcm16Format(2, 44100);

// A failed ASSERT in a helper leaves only the helper. The test is marked as failed but runs on
// with the remaining headers unprepared, so later failures in the same test may just be a
// consequence.
void Prepare(ZvWaveOutHandle h, Slots& s) {
    for (auto& p : s) ASSERT_EQ(WaveOutPrepareHeader(h, &p->header), kOk);
}
void Prepare(ZvWaveInHandle h, Slots& s) {
    for (auto& p : s) ASSERT_EQ(WaveInPrepareHeader(h, &p->header), kOk);
}

} // namespace

TEST(VirtualDevices, ListOneStereoDeviceEachWayWithEveryStandardFormat) {
    ASSERT_EQ(BackendName(), "virtual");
    ASSERT_EQ(WaveInGetNumDevs(), 1);
    ASSERT_EQ(WaveOutGetNumDevs(), 1);
    EXPECT_EQ(WaveInDefaultDevice(), 0);
    EXPECT_EQ(WaveOutDefaultDevice(), 0);

    // Four rates, mono or stereo, 8 or 16 bits: 4 * 2 * 2 = 16 flags, compared as a whole so that
    // an extra bit fails as well as a missing one.
    const std::uint32_t all = kFormat1M08 | kFormat1S08 | kFormat1M16 | kFormat1S16 | kFormat2M08 |
                              kFormat2S08 | kFormat2M16 | kFormat2S16 | kFormat4M08 | kFormat4S08 |
                              kFormat4M16 | kFormat4S16 | kFormat48M08 | kFormat48S08 |
                              kFormat48M16 | kFormat48S16;
    // The explicit id 0 and kDefaultDevice must describe the same device, since there is only one
    // each way.
    for (int id : {0, kDefaultDevice}) {
        ZvWaveInCaps in;
        ASSERT_EQ(WaveInGetDevCaps(id, in), kOk);
        EXPECT_EQ(in.name, "Virtual Input");
        EXPECT_EQ(in.channels, 2);
        EXPECT_EQ(in.formats, all);
        ZvWaveOutCaps out;
        ASSERT_EQ(WaveOutGetDevCaps(id, out), kOk);
        EXPECT_EQ(out.name, "Virtual Output");
        EXPECT_EQ(out.channels, 2);
        EXPECT_EQ(out.formats, all);
    }
    ZvWaveInCaps in;
    ZvWaveOutCaps out;
    // With one device, 1 is the first id past the end. -2 is refused although kDefaultDevice is
    // accepted, so only that one special value stands for the default.
    EXPECT_EQ(WaveInGetDevCaps(1, in), kBadDeviceId);
    EXPECT_EQ(WaveOutGetDevCaps(-2, out), kBadDeviceId);
}

TEST(WaveFormats, StandardFormatFlagsFollowTheTable) {
    // Within a rate, mono 8, stereo 8, mono 16 and stereo 16 bit take the bits 1, 2, 4 and 8, and
    // each higher rate moves them up by four. 44100 is the third rate, so stereo 16 bit is 8 << 8
    // = 0x800. Formats outside the table, such as 32000 Hz or three channels, give 0 and no error.
    struct Case {
        int rate, channels, bits;
        std::uint32_t flag;
    };
    // The flags as the sound card dialog's table lists them.
    const Case cases[] = {
        {11025, 1, 8, 0x1},   {11025, 2, 8, 0x2},   {11025, 1, 16, 0x4},   {11025, 2, 16, 0x8},
        {22050, 1, 8, 0x10},  {22050, 2, 8, 0x20},  {22050, 1, 16, 0x40},  {22050, 2, 16, 0x80},
        {44100, 1, 8, 0x100}, {44100, 2, 8, 0x200}, {44100, 1, 16, 0x400}, {44100, 2, 16, 0x800},
        {48000, 1, 8, 0x1000}, {48000, 2, 8, 0x2000}, {48000, 1, 16, 0x4000}, {48000, 2, 16, 0x8000},
        {32000, 2, 16, 0},    {96000, 1, 16, 0},    {44100, 3, 16, 0},     {22050, 2, 24, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StandardFormatFlag(c.rate, c.channels, c.bits), c.flag)
            << c.rate << " Hz, " << c.channels << " channels, " << c.bits << " bit";
}

TEST(WaveFormats, ResultTextsAtTheEdgesOfTheTable) {
    // The texts form two blocks with a gap from 12 to 31. Both sides of each border are probed,
    // and -1 checks that a negative code gets the fallback text too.
    EXPECT_STREQ(ResultText(11), "invalid parameter passed");
    EXPECT_STREQ(ResultText(12), "Unknown MM Error!");
    EXPECT_STREQ(ResultText(31), "Unknown MM Error!");
    EXPECT_STREQ(ResultText(32), "unsupported wave format");
    EXPECT_STREQ(ResultText(34), "header not prepared");
    EXPECT_STREQ(ResultText(35), "last error in range");
    EXPECT_STREQ(ResultText(36), "Unknown MM Error!");
    EXPECT_STREQ(ResultText(-1), "Unknown MM Error!");
}

TEST(WaveFormats, DeviceNamesAreCutToThirtyTwoCharacters) {
    // 26 letters and 6 digits: exactly 32 characters, the longest name that is kept whole.
    const std::string name32 = "abcdefghijklmnopqrstuvwxyz012345";
    EXPECT_EQ(detail::CutDeviceName(name32), name32);
    EXPECT_EQ(detail::CutDeviceName(name32 + "6789"), name32);
    // A character of two bytes counts once and is never split.
    const std::string accented = std::string(31, 'x') + "\xC3\xA9" + "yz";
    // 31 letters and the accented one are 32 characters but 33 bytes. A cut after 32 bytes would
    // leave a lone \xC3, which is not valid UTF-8.
    EXPECT_EQ(detail::CutDeviceName(accented), std::string(31, 'x') + "\xC3\xA9");
}

TEST(VirtualDevices, OpenAnswersForBadDevicesAndFormats) {
    struct Case {
        const char* what;
        int device;
        std::function<void(ZvWaveFormat&)> change;
        int rc;
    };
    // Each change starts from a valid stereo format and spoils one thing, so the expected code has
    // a single cause. The rows with a bad device keep the format valid for the same reason.
    const Case cases[] = {
        {"device 1", 1, [](ZvWaveFormat&) {}, kBadDeviceId},
        {"device -2", -2, [](ZvWaveFormat&) {}, kBadDeviceId},
        {"8 bit", 0,
         [](ZvWaveFormat& f) {
             // The other fields are made to agree with 8 bits: 2 channels * 1 byte = 2 per frame,
             // and 22050 * 2 = 44100 per second. Otherwise the open could fail for the mismatch
             // and tell nothing about the sample size.
             f = Pcm16Format(2, 22050);
             f.bitsPerSample = 8;
             f.blockAlign = 2;
             f.avgBytesPerSec = 44100;
         },
         kBadFormat},
        {"3 channels", 0, [](ZvWaveFormat& f) { f = Pcm16Format(3, 22050); }, kBadFormat},
        {"no channels", 0, [](ZvWaveFormat& f) { f = Pcm16Format(0, 22050); }, kBadFormat},
        {"96000 Hz", 0, [](ZvWaveFormat& f) { f = Pcm16Format(2, 96000); }, kBadFormat},
        {"not PCM", 0, [](ZvWaveFormat& f) { f.formatTag = 3; }, kBadFormat},
        {"wrong block align", 0, [](ZvWaveFormat& f) { f.blockAlign = 2; }, kBadFormat},
        {"wrong byte rate", 0, [](ZvWaveFormat& f) { f.avgBytesPerSec += 1; }, kBadFormat},
    };
    for (const auto& c : cases) {
        ZvWaveFormat f = kStereo44;
        c.change(f);
        ZvWaveOutHandle out;
        ZvWaveInHandle in;
        EXPECT_EQ(WaveOutOpen(out, c.device, f), c.rc) << c.what;
        EXPECT_EQ(WaveInOpen(in, c.device, f), c.rc) << c.what;
        // A failed open must leave the handle empty, because callers such as RunCall below test
        // the handle to decide whether there is something to close.
        EXPECT_FALSE(out) << c.what;
        EXPECT_FALSE(in) << c.what;
    }
    // 32000 Hz opens although it has no standard format flag, so a flag of 0 does not mean that a
    // format is refused.
    for (int rate : {11025, 22050, 32000, 44100, 48000})
        for (int ch : {1, 2})
            for (int device : {0, kDefaultDevice}) {
                // Declared in the innermost loop so that both devices are released before the next
                // round. A device opens only once at a time, and a longer life would turn the
                // second round into kAllocated.
                Devices d;
                EXPECT_EQ(WaveOutOpen(d.out, device, Pcm16Format(ch, rate)), kOk)
                    << rate << "/" << ch;
                EXPECT_EQ(WaveInOpen(d.in, device, Pcm16Format(ch, rate)), kOk)
                    << rate << "/" << ch;
            }
}

TEST(VirtualDevices, EachDeviceOpensOnceAtATime) {
    Devices d;
    ASSERT_EQ(WaveOutOpen(d.out, 0, kStereo44), kOk);
    ZvWaveOutHandle second;
    // The default is device 0 under another name, so asking for it does not get round the one that
    // is already open.
    EXPECT_EQ(WaveOutOpen(second, kDefaultDevice, kStereo44), kAllocated);
    ASSERT_EQ(WaveInOpen(d.in, 0, kStereo44), kOk) << "the input is another device";
    ZvWaveInHandle secondIn;
    EXPECT_EQ(WaveInOpen(secondIn, 0, kStereo44), kAllocated);

    ASSERT_EQ(WaveOutClose(d.out), kOk);
    EXPECT_EQ(WaveOutOpen(second, 0, kStereo44), kOk) << "free again once closed";
    // With a new id for each open, an old handle that someone still keeps cannot reach the
    // device's next user.
    EXPECT_NE(second.id, d.out.id) << "a handle is never given out twice";
    EXPECT_EQ(WaveOutClose(second), kOk);
    // This handle was closed by hand above, so it is emptied to leave d without a stale one.
    d.out = {};
}

TEST(VirtualDevices, CallsOnHandlesOfNoOpenDeviceAnswerInvalidHandle) {
    // These two are opened and closed first, and the devices are then opened again. The stale
    // handles are therefore tried while the device behind them is in use under a new id, which is
    // when a mix-up would do harm.
    ZvWaveOutHandle closedOut;
    ZvWaveInHandle closedIn;
    ASSERT_EQ(WaveOutOpen(closedOut, 0, kStereo44), kOk);
    ASSERT_EQ(WaveInOpen(closedIn, 0, kStereo44), kOk);
    ASSERT_EQ(WaveOutClose(closedOut), kOk);
    ASSERT_EQ(WaveInClose(closedIn), kOk);

    Devices open; // a handle of the other direction is no handle either
    ASSERT_EQ(WaveOutOpen(open.out, 0, kStereo44), kOk);
    ASSERT_EQ(WaveInOpen(open.in, 0, kStereo44), kOk);
    // Three ways for a handle to be wrong: never opened, already closed, and the id of a device
    // that is open in the other direction. The last shows that a lookup by id alone is not enough,
    // as the direction has to match too.
    const ZvWaveOutHandle outs[] = {ZvWaveOutHandle{}, closedOut, ZvWaveOutHandle{open.in.id}};
    const ZvWaveInHandle ins[] = {ZvWaveInHandle{}, closedIn, ZvWaveInHandle{open.out.id}};

    Slot s(64);
    for (const auto h : outs) {
        // The header was never prepared, so a write on a good handle would answer kUnprepared.
        // Getting kInvalidHandle here means that the handle is checked before the header.
        EXPECT_EQ(WaveOutPrepareHeader(h, &s.header), kInvalidHandle);
        EXPECT_EQ(WaveOutUnprepareHeader(h, &s.header), kInvalidHandle);
        EXPECT_EQ(WaveOutWrite(h, &s.header), kInvalidHandle);
        EXPECT_EQ(WaveOutPause(h), kInvalidHandle);
        EXPECT_EQ(WaveOutRestart(h), kInvalidHandle);
        EXPECT_EQ(WaveOutReset(h), kInvalidHandle);
        EXPECT_EQ(WaveOutClose(h), kInvalidHandle);
        ZvWaveDropouts lost;
        EXPECT_EQ(WaveOutGetDropouts(h, lost), kInvalidHandle);
    }
    for (const auto h : ins) {
        EXPECT_EQ(WaveInPrepareHeader(h, &s.header), kInvalidHandle);
        EXPECT_EQ(WaveInUnprepareHeader(h, &s.header), kInvalidHandle);
        EXPECT_EQ(WaveInAddBuffer(h, &s.header), kInvalidHandle);
        EXPECT_EQ(WaveInStart(h), kInvalidHandle);
        EXPECT_EQ(WaveInStop(h), kInvalidHandle);
        EXPECT_EQ(WaveInReset(h), kInvalidHandle);
        EXPECT_EQ(WaveInClose(h), kInvalidHandle);
        ZvWaveDropouts lost;
        EXPECT_EQ(WaveInGetDropouts(h, lost), kInvalidHandle);
    }
    EXPECT_EQ(s.flags(), 0u) << "nothing was done to the header";
}

TEST(VirtualDevices, OutputHeaderRules) {
    // The slots are declared before the devices and so destroyed after them. A device may still
    // hold a header when a test ends early, and the memory has to outlive it. The other tests that
    // queue buffers keep this order too.
    Slot a(400), foreign(400), noData(400);
    Devices d;
    ASSERT_EQ(WaveOutOpen(d.out, 0, kStereo44), kOk);
    ASSERT_EQ(WaveInOpen(d.in, 0, kStereo44), kOk);
    noData.header.data = nullptr;

    EXPECT_EQ(WaveOutWrite(d.out, &a.header), kUnprepared);
    EXPECT_EQ(WaveOutPrepareHeader(d.out, nullptr), kInvalidParameter);
    EXPECT_EQ(WaveOutPrepareHeader(d.out, &noData.header), kInvalidParameter);
    // The foreign header does carry the prepared flag, only from another device. The output must
    // therefore know which headers were prepared for it and cannot go by the flag alone.
    ASSERT_EQ(WaveInPrepareHeader(d.in, &foreign.header), kOk);
    EXPECT_EQ(WaveOutWrite(d.out, &foreign.header), kUnprepared) << "prepared for the input";

    ASSERT_EQ(WaveOutPrepareHeader(d.out, &a.header), kOk);
    EXPECT_EQ(a.flags(), kHeaderPrepared);
    // Paused first, because at the fast pace these 400 bytes could be finished before the checks
    // below look at the queued state.
    ASSERT_EQ(WaveOutPause(d.out), kOk);
    ASSERT_EQ(WaveOutWrite(d.out, &a.header), kOk);
    // A queued header never reads as finished, not even by the "exactly prepared" test.
    EXPECT_EQ(a.flags(), kHeaderPrepared | kHeaderInQueue);
    EXPECT_EQ(WaveOutWrite(d.out, &a.header), kStillPlaying);
    EXPECT_EQ(WaveOutPrepareHeader(d.out, &a.header), kStillPlaying);
    EXPECT_EQ(WaveOutUnprepareHeader(d.out, &a.header), kStillPlaying);
    EXPECT_EQ(WaveOutClose(d.out), kStillPlaying);

    // Reset is the way out of the state where write, prepare, unprepare and close all answer
    // kStillPlaying. It marks the header done before it returns, so the flags are read with no
    // wait.
    ASSERT_EQ(WaveOutReset(d.out), kOk);
    EXPECT_EQ(a.flags(), kHeaderPrepared | kHeaderDone);
    EXPECT_EQ(WaveOutUnprepareHeader(d.out, &a.header), kOk);
    // Unpreparing takes away the prepared bit alone; the done bit stays and does not stop a second
    // unprepare.
    EXPECT_EQ(a.flags(), kHeaderDone);
    EXPECT_EQ(WaveOutUnprepareHeader(d.out, &a.header), kOk) << "unpreparing twice does no harm";
    EXPECT_EQ(WaveOutClose(d.out), kOk);
    d.out = {};
}

TEST(VirtualDevices, InputHeaderRules) {
    Slot a(400), b(400);
    Devices d;
    ASSERT_EQ(WaveInOpen(d.in, 0, kStereo44), kOk);
    EXPECT_EQ(WaveInAddBuffer(d.in, &a.header), kUnprepared);
    EXPECT_EQ(WaveInAddBuffer(d.in, nullptr), kInvalidParameter);
    ASSERT_EQ(WaveInPrepareHeader(d.in, &a.header), kOk);
    ASSERT_EQ(WaveInPrepareHeader(d.in, &b.header), kOk);
    ASSERT_EQ(WaveInAddBuffer(d.in, &a.header), kOk);
    // Two buffers are queued so that the rules are seen at the head of the queue and behind it: a
    // cannot be added twice, and b cannot be unprepared while it waits.
    ASSERT_EQ(WaveInAddBuffer(d.in, &b.header), kOk);
    EXPECT_EQ(a.flags(), kHeaderPrepared | kHeaderInQueue);
    EXPECT_EQ(WaveInAddBuffer(d.in, &a.header), kStillPlaying);
    EXPECT_EQ(WaveInUnprepareHeader(d.in, &b.header), kStillPlaying);
    EXPECT_EQ(WaveInClose(d.in), kStillPlaying);

    // Never started: nothing recorded, and a reset hands both back empty.
    WaitForDeviceActivity(20);
    EXPECT_FALSE(a.done());
    // Reset also works on an input that was never started. The buffers read as done with
    // bytesRecorded at 0, so a reader must go by that count and not take the done flag to mean
    // that there is data.
    ASSERT_EQ(WaveInReset(d.in), kOk);
    EXPECT_EQ(a.flags(), kHeaderPrepared | kHeaderDone);
    EXPECT_EQ(b.flags(), kHeaderPrepared | kHeaderDone);
    EXPECT_EQ(a.header.bytesRecorded, 0u);
    EXPECT_EQ(WaveInUnprepareHeader(d.in, &a.header), kOk);
    EXPECT_EQ(WaveInUnprepareHeader(d.in, &b.header), kOk);
    EXPECT_EQ(WaveInClose(d.in), kOk);
    d.in = {};
}

TEST(VirtualDevices, OutputPlaysInWriteOrderIntoATruncatedCaptureFile) {
    TempDir dir;
    const std::string capture = dir.file("out.raw");
    testsupport::WriteBytes(capture, std::vector<std::uint8_t>(5000, 0xEE)); // left from before
    // The variable is set before the open because the device reads its settings there, as the test
    // of malformed settings shows.
    ScopedEnv env("TAVELOLITE_VIRTUAL_OUTPUT", capture);

    // Sizes that are not whole frames or chunks, and one buffer longer than the device's chunk.
    Slots s = MakeSlots({4, 1000, 3, 70001, 0, 512, 2});
    // The index seeds the noise, so each buffer has its own bytes and two that changed places
    // would show in the file. The buffer of size 0 has nothing to play but must still become done,
    // or the wait below would run out. After 4 + 1000 + 3 bytes the next buffer starts inside a
    // frame, so the bytes have to run on across the border.
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto n = Noise(s[i]->memory.size(), static_cast<std::uint32_t>(i));
        std::copy(n.begin(), n.end(), s[i]->memory.begin());
    }
    {
        Devices d;
        ASSERT_EQ(WaveOutOpen(d.out, 0, kStereo44), kOk);
        Prepare(d.out, s);
        for (auto& p : s) ASSERT_EQ(WaveOutWrite(d.out, &p->header), kOk);
        ASSERT_TRUE(WaitUntil([&] { return AllDone(s); }));
        EXPECT_EQ(testsupport::ReadBytes(capture), Concat(s, false))
            << "everything played is in the file by the time its buffer is done";
    }
    {
        // The first part plays 71522 bytes, enough to cover the 5000 old ones even if the file
        // were not emptied, so it only rules out appending. These 8 bytes are far fewer than what
        // the file now holds, so a tail left over would show.
        Slot one(8);
        Devices d;
        one.memory.assign({1, 2, 3, 4, 5, 6, 7, 8});
        ASSERT_EQ(WaveOutOpen(d.out, 0, kStereo44), kOk);
        ASSERT_EQ(WaveOutPrepareHeader(d.out, &one.header), kOk);
        ASSERT_EQ(WaveOutWrite(d.out, &one.header), kOk);
        ASSERT_TRUE(WaitUntil([&] { return one.done(); }));
        ASSERT_EQ(WaveOutClose(d.out), kOk);
        d.out = {};
        EXPECT_EQ(testsupport::ReadBytes(capture), one.bytes()) << "each open starts the file anew";
    }
}

TEST(VirtualDevices, InputRecordsItsFileFromTheStartAtEachOpenThenSilence) {
    TempDir dir;
    const std::string source = dir.file("in.raw");
    const auto file = Noise(30002, 7); // not a whole number of stereo frames
    testsupport::WriteBytes(source, file);
    ScopedEnv env("TAVELOLITE_VIRTUAL_INPUT", source);

    for (int ch : {1, 2}) {
        // The second round must record the same bytes as the first, so closing and opening has to
        // take the file back to its start.
        for (int round = 0; round < 2; ++round) {
            Slots s = MakeSlots({10000, 7, 20001, 4000});
            Devices d;
            ASSERT_EQ(WaveInOpen(d.in, 0, Pcm16Format(ch, 22050)), kOk);
            Prepare(d.in, s);
            for (auto& p : s) ASSERT_EQ(WaveInAddBuffer(d.in, &p->header), kOk);
            ASSERT_EQ(WaveInStart(d.in), kOk);
            ASSERT_TRUE(WaitUntil([&] { return AllDone(s); }));
            // The end of the file does not end the recording: the buffers after it are filled to
            // their full length too.
            for (const auto& p : s) EXPECT_EQ(p->header.bytesRecorded, p->header.bufferLength);
            auto expected = file;
            // The buffers hold 10000 + 7 + 20001 + 4000 = 34008 bytes and the file 30002, so 4006
            // zero bytes follow. The third buffer takes the last of the file and 6 bytes of
            // silence, and in stereo that border falls in the middle of a frame.
            expected.resize(34008, 0);
            EXPECT_EQ(Concat(s, true), expected) << ch << " channels, open " << round + 1;
        }
    }
}

TEST(VirtualDevices, TestToneIsLeft440RightSixSixtyAtAQuarterOfFullScale) {
    for (int ch : {1, 2}) {
        // No input file or loopback is set here, and the tone is what the input gives in that
        // case. 44100 frames of 2 bytes per channel make one second, so the crossings counted
        // below relate directly to hertz.
        Slots s = MakeSlots({44100u * 2 * ch}); // one second
        Devices d;
        ASSERT_EQ(WaveInOpen(d.in, 0, Pcm16Format(ch, 44100)), kOk);
        Prepare(d.in, s);
        ASSERT_EQ(WaveInAddBuffer(d.in, &s[0]->header), kOk);
        ASSERT_EQ(WaveInStart(d.in), kOk);
        ASSERT_TRUE(WaitUntil([&] { return AllDone(s); }));

        // The samples are interleaved: channel c of frame i is at i * ch + c, so the right channel
        // of frame 10 in stereo is sample 21.
        const auto* samples = reinterpret_cast<const std::int16_t*>(s[0]->memory.data());
        for (int c = 0; c < ch; ++c) {
            int crossings = 0, peak = 0;
            for (int i = 0; i < 44100; ++i) {
                const int v = samples[i * ch + c];
                peak = std::max(peak, std::abs(v));
                // Zero counts as positive, so a wave that passes through a sample of exactly 0 is
                // counted once and not twice.
                if (i > 0 && (samples[(i - 1) * ch + c] < 0) != (v < 0)) ++crossings;
            }
            const int hz = c == 0 ? 440 : 660;
            // A sine changes sign twice per cycle: 880 times in a second at 440 Hz and 1320 times
            // at 660 Hz. The margin of 2 covers the start and end of the second. Mono has only
            // channel 0 and so carries only the 440 Hz tone.
            EXPECT_NEAR(crossings, 2 * hz, 2) << ch << " channels, channel " << c;
            EXPECT_NEAR(peak, 32767 / 4, 100) << "about -12 dBFS";
        }
    }
}

TEST(VirtualDevices, InputWaitsForStartAndStopReturnsThePartialBuffer) {
    // At the fast pace a buffer would be full before the stop could catch it half done.
    ScopedEnv pace("TAVELOLITE_VIRTUAL_PACE", "realtime");
    TempDir dir;
    const auto file = Noise(2 * 44100 * 4, 3);
    testsupport::WriteBytes(dir.file("in.raw"), file);
    ScopedEnv input("TAVELOLITE_VIRTUAL_INPUT", dir.file("in.raw"));

    Slots s = MakeSlots({44100 * 4, 44100 * 4}); // a second each
    Devices d;
    ASSERT_EQ(WaveInOpen(d.in, 0, kStereo44), kOk);
    Prepare(d.in, s);
    for (auto& p : s) ASSERT_EQ(WaveInAddBuffer(d.in, &p->header), kOk);
    // Queued buffers alone must not start the recording, and 30 ms would be enough for over a
    // thousand frames to arrive.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(s[0]->done());
    EXPECT_EQ(s[0]->header.bytesRecorded, 0u);

    ASSERT_EQ(WaveInStart(d.in), kOk);
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(WaveInStop(d.in), kOk);
    // There is no wait between the stop and this check, so the stop itself has to hand the buffer
    // back before it returns.
    ASSERT_TRUE(s[0]->done()) << "stop hands back the buffer being filled";
    // About 100 ms gives some 17640 of the 176400 bytes, but a sleep can last longer than asked.
    // The amount is therefore only bounded, while the content is compared exactly for whatever
    // length came.
    const std::uint32_t got = s[0]->header.bytesRecorded;
    EXPECT_GT(got, 0u);
    EXPECT_LT(got, s[0]->header.bufferLength);
    EXPECT_EQ(got % 4, 0u) << "whole frames";
    EXPECT_EQ(s[0]->recorded(), std::vector<std::uint8_t>(file.begin(), file.begin() + got));
    EXPECT_TRUE(s[1]->queued()) << "the next buffer waits for the next start";
    EXPECT_EQ(WaveInClose(d.in), kStillPlaying);

    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(s[1]->header.bytesRecorded, 0u) << "stopped means stopped";
    // A second start goes on with the buffer that stayed queued, with no need to add it again.
    ASSERT_EQ(WaveInStart(d.in), kOk);
    std::this_thread::sleep_for(60ms);
    // Unlike a stop, which left s[1] queued, a reset empties the whole queue. Here that is one
    // buffer, partly filled, and it keeps its count of recorded bytes.
    ASSERT_EQ(WaveInReset(d.in), kOk);
    ASSERT_TRUE(s[1]->done());
    EXPECT_GT(s[1]->header.bytesRecorded, 0u) << "reset hands back what was recorded so far";
    EXPECT_LT(s[1]->header.bytesRecorded, s[1]->header.bufferLength);
}

TEST(VirtualDevices, PausedOutputHoldsItsBuffersUntilRestart) {
    TempDir dir;
    ScopedEnv env("TAVELOLITE_VIRTUAL_OUTPUT", dir.file("out.raw"));
    Slots s = MakeSlots({800, 804, 808});
    Devices d;
    ASSERT_EQ(WaveOutOpen(d.out, 0, kStereo44), kOk);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i]->memory.assign(s[i]->memory.size(), static_cast<char>(i + 1));
    Prepare(d.out, s);
    ASSERT_EQ(WaveOutPause(d.out), kOk);
    for (auto& p : s) ASSERT_EQ(WaveOutWrite(d.out, &p->header), kOk);
    // This wait is meant to run out: for 50 ms the first buffer must not finish, although the fast
    // pace would have played it long before.
    EXPECT_FALSE(WaitUntil([&] { return s[0]->done(); }, 50ms));
    EXPECT_TRUE(testsupport::ReadBytes(dir.file("out.raw")).empty());

    ASSERT_EQ(WaveOutRestart(d.out), kOk);
    ASSERT_TRUE(WaitUntil([&] { return AllDone(s); }));
    EXPECT_EQ(testsupport::ReadBytes(dir.file("out.raw")), Concat(s, false));
}

TEST(VirtualDevices, ResetReturnsEveryBufferAtOnceAndLeavesTheOutputUnpaused) {
    TempDir dir;
    ScopedEnv env("TAVELOLITE_VIRTUAL_OUTPUT", dir.file("out.raw"));
    Slots s = MakeSlots({400, 400, 400});
    Slot after(400);
    Devices d;
    ASSERT_EQ(WaveOutOpen(d.out, 0, kStereo44), kOk);
    Prepare(d.out, s);
    ASSERT_EQ(WaveOutPause(d.out), kOk);
    for (auto& p : s) ASSERT_EQ(WaveOutWrite(d.out, &p->header), kOk);
    ASSERT_EQ(WaveOutReset(d.out), kOk);
    // Checked straight after the reset, with no wait, because the reset must have marked the
    // buffers done by the time it returns.
    for (const auto& p : s) EXPECT_EQ(p->flags(), kHeaderPrepared | kHeaderDone);
    EXPECT_TRUE(testsupport::ReadBytes(dir.file("out.raw")).empty()) << "nothing was played";

    after.memory.assign(400, 9);
    ASSERT_EQ(WaveOutPrepareHeader(d.out, &after.header), kOk);
    ASSERT_EQ(WaveOutWrite(d.out, &after.header), kOk);
    // There is no restart between the reset and this write. If the pause had outlived the reset,
    // this buffer would stay queued and the wait would fail.
    ASSERT_TRUE(WaitUntil([&] { return after.done(); }));
    // Only the 400 bytes of the later buffer are in the file, so the buffers that were reset are
    // not played afterwards either.
    EXPECT_EQ(testsupport::ReadBytes(dir.file("out.raw")), after.bytes());
}

TEST(VirtualDevices, BuffersFinishInTheOrderTheyWereHandedOver) {
    ScopedEnv pace("TAVELOLITE_VIRTUAL_PACE", "realtime");
    // 5 ms each, about 60 ms in all: many chances to see a later buffer done before an earlier.
    Slots out = MakeSlots(std::vector<std::size_t>(12, 220 * 4));
    Slots in = MakeSlots(std::vector<std::size_t>(12, 220 * 4));
    Devices d;
    ASSERT_EQ(WaveOutOpen(d.out, 0, kStereo44), kOk);
    ASSERT_EQ(WaveInOpen(d.in, 0, kStereo44), kOk);
    Prepare(d.out, out);
    Prepare(d.in, in);
    // The whole input queue is filled before the start, so the recording does not run out of
    // buffers while the output is being written.
    for (auto& p : in) ASSERT_EQ(WaveInAddBuffer(d.in, &p->header), kOk);
    ASSERT_EQ(WaveInStart(d.in), kOk);
    for (auto& p : out) ASSERT_EQ(WaveOutWrite(d.out, &p->header), kOk);

    // Reading from the last to the first: once a later one reads done, every earlier one must.
    auto inOrder = [](const Slots& s) {
        bool laterDone = false;
        // The direction matters because the device goes on working during the loop. Going
        // forwards, an early buffer could read as not done, then finish together with a later one
        // that reads as done, and a correct order would look broken. Going backwards, an earlier
        // buffer is read after the later one and must be done by then.
        for (auto it = s.rbegin(); it != s.rend(); ++it) {
            const bool done = (*it)->done();
            if (laterDone && !done) return false;
            laterDone = laterDone || done;
        }
        return true;
    };
    int looks = 0;
    // A limit of five seconds, so that a device that hangs fails the test and does not block the
    // run.
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!(AllDone(out) && AllDone(in)) && std::chrono::steady_clock::now() < end) {
        ASSERT_TRUE(inOrder(out));
        ASSERT_TRUE(inOrder(in));
        ++looks;
        // Returns at a buffer's change or after 2 ms, so the order is looked at around each
        // completion and the loop does not spin.
        WaitForDeviceActivity(2);
    }
    EXPECT_TRUE(AllDone(out) && AllDone(in));
    EXPECT_GT(looks, 5) << "the buffers were watched while they finished";
}

TEST(VirtualDevices, RealTimePaceKeepsTime) {
    ScopedEnv pace("TAVELOLITE_VIRTUAL_PACE", "realtime");
    // The two devices run at different rates and channel counts, so each has to keep its own time.
    Slots out = MakeSlots(std::vector<std::size_t>(10, 3200 * 4));    // 10 x 100 ms
    Slots in = MakeSlots(std::vector<std::size_t>(20, 1102 * 2 + 1)); // 20 x 50 ms and a byte
    Devices d;
    ASSERT_EQ(WaveOutOpen(d.out, 0, Pcm16Format(2, 32000)), kOk);
    ASSERT_EQ(WaveInOpen(d.in, 0, Pcm16Format(1, 22050)), kOk);
    Prepare(d.out, out);
    Prepare(d.in, in);
    for (auto& p : in) ASSERT_EQ(WaveInAddBuffer(d.in, &p->header), kOk);

    using Clock = std::chrono::steady_clock;
    // Taken before either device starts, so the time to start them counts within the margin.
    const auto t0 = Clock::now();
    ASSERT_EQ(WaveInStart(d.in), kOk);
    for (auto& p : out) ASSERT_EQ(WaveOutWrite(d.out, &p->header), kOk);
    // An empty value means not finished yet. Each is set once, on the first look that finds its
    // buffers done, so a later look cannot overwrite it.
    std::optional<double> outSeconds, inSeconds;
    while ((!outSeconds || !inSeconds) && Clock::now() - t0 < 5s) {
        WaitForDeviceActivity(5);
        const double t = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!outSeconds && AllDone(out)) outSeconds = t;
        if (!inSeconds && AllDone(in)) inSeconds = t;
    }
    ASSERT_TRUE(outSeconds && inSeconds);
    // A buffer of 2205 bytes is 1102 and a half mono frames, so frames are split between buffers.
    // In all, 20 * 2205 = 44100 bytes at 44100 bytes per second make 1.0 second. The margin of 40
    // ms leaves room for the looks, which can be 5 ms apart.
    const double inExpected = 20.0 * (1102 * 2 + 1) / (22050 * 2);
    EXPECT_NEAR(*outSeconds, 1.0, 0.04);
    EXPECT_NEAR(*inSeconds, inExpected, 0.04);
}

TEST(VirtualDevices, InputWithoutABufferIsLostAndCountedToTheFrame) {
    TempDir dir;
    const auto source = Noise(22050 * 2, 3); // a second of mono at 22050 Hz
    testsupport::WriteBytes(dir.file("in.raw"), source);
    ScopedEnv input("TAVELOLITE_VIRTUAL_INPUT", dir.file("in.raw"));
    ScopedEnv pace("TAVELOLITE_VIRTUAL_PACE", "realtime");
    Slots s = MakeSlots({2205 * 2, 2205 * 2, 2205 * 2}); // 100 ms each
    Devices d;
    ASSERT_EQ(WaveInOpen(d.in, 0, Pcm16Format(1, 22050)), kOk);
    Prepare(d.in, s);
    // One buffer only, though three are prepared: once it is full the running input has nowhere to
    // put its data.
    ASSERT_EQ(WaveInAddBuffer(d.in, &s[0]->header), kOk);
    ASSERT_EQ(WaveInStart(d.in), kOk);
    ASSERT_TRUE(WaitUntil([&] { return s[0]->done(); }));
    std::this_thread::sleep_for(200ms); // nothing queued meanwhile
    ZvWaveDropouts lost;
    ASSERT_EQ(WaveInGetDropouts(d.in, lost), kOk);
    // Only the number of gaps is checked here. The gap is still open and growing, so its length is
    // read after it has ended.
    EXPECT_EQ(lost.count, 1u);
    // Two more, so input goes on flowing once the first of them is full.
    ASSERT_EQ(WaveInAddBuffer(d.in, &s[1]->header), kOk);
    // Without this third buffer a new gap would open as soon as the second was full, and the count
    // below could already be 2.
    ASSERT_EQ(WaveInAddBuffer(d.in, &s[2]->header), kOk);
    ASSERT_TRUE(WaitUntil([&] { return s[1]->done(); }));
    ASSERT_EQ(WaveInGetDropouts(d.in, lost), kOk);
    EXPECT_EQ(lost.count, 1u) << "one unbroken stretch";
    // 200 ms at 22050 Hz is 4410 frames. The margin of 1323 frames is for the sleep and the
    // thread's timing, not for the device's counting.
    EXPECT_NEAR(static_cast<double>(lost.frames), 22050 * 0.2, 22050 * 0.06);
    // The second buffer holds the input from exactly as far on as was counted lost.
    const auto from = source.begin() + static_cast<long>(2205 * 2 + lost.frames * 2);
    // The length of the gap varies from run to run, but the count and the data must agree on it
    // exactly. With 4410 frames lost, the second buffer starts at byte 4410 + 8820 = 13230 of the
    // source.
    EXPECT_EQ(s[1]->recorded(), std::vector<std::uint8_t>(from, from + 2205 * 2));
}

TEST(VirtualDevices, OutputThatRunsDryCountsOnlyWhenMoreComes) {
    ScopedEnv pace("TAVELOLITE_VIRTUAL_PACE", "realtime");
    Slots s = MakeSlots(std::vector<std::size_t>(4, 2205 * 4)); // 50 ms each
    Devices d;
    ASSERT_EQ(WaveOutOpen(d.out, 0, kStereo44), kOk);
    Prepare(d.out, s);
    ZvWaveDropouts lost;
    // Plays one buffer to its end, so the output is dry each time this returns. An ASSERT that
    // fails in here leaves the lambda only and not the test.
    auto play = [&](int i) {
        ASSERT_EQ(WaveOutWrite(d.out, &s[static_cast<std::size_t>(i)]->header), kOk);
        ASSERT_TRUE(WaitUntil([&] { return s[static_cast<std::size_t>(i)]->done(); }));
    };
    play(0);
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(WaveOutGetDropouts(d.out, lost), kOk);
    EXPECT_EQ(lost.count, 0u) << "running dry may be the end of the sound";
    play(1);
    // The gap is counted when the next write ends it, since only then is it known that the sound
    // was to go on. Its length covers the whole silence: 200 ms at 44100 Hz is 8820 frames.
    ASSERT_EQ(WaveOutGetDropouts(d.out, lost), kOk);
    EXPECT_EQ(lost.count, 1u) << "more came: it was a gap";
    EXPECT_NEAR(static_cast<double>(lost.frames), 44100 * 0.2, 44100 * 0.06);

    // Silence that was asked for is none.
    ASSERT_EQ(WaveOutPause(d.out), kOk);
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(WaveOutWrite(d.out, &s[2]->header), kOk);
    ASSERT_EQ(WaveOutRestart(d.out), kOk);
    ASSERT_TRUE(WaitUntil([&] { return s[2]->done(); }));
    // A reset ends the sound, so the idle time before the next write is not a gap in anything.
    ASSERT_EQ(WaveOutReset(d.out), kOk);
    std::this_thread::sleep_for(100ms);
    play(3);
    ASSERT_EQ(WaveOutGetDropouts(d.out, lost), kOk);
    EXPECT_EQ(lost.count, 1u);
}

TEST(VirtualDevices, ActivityWaitSleepsUntilABufferChanges) {
    using Clock = std::chrono::steady_clock;
    // Changes that earlier tests left unread would end the next wait at once, so they are taken
    // first. With a limit of 0 the call does not sleep and gives false when nothing is left.
    while (WaitForDeviceActivity(0)) {
    }
    auto t0 = Clock::now();
    EXPECT_FALSE(WaitForDeviceActivity(40));
    // The bound is a little under the 40 ms asked for, so that rounding in the timers does not
    // fail the test.
    EXPECT_GE(Clock::now() - t0, 35ms) << "waited instead of returning at once";

    ScopedEnv pace("TAVELOLITE_VIRTUAL_PACE", "realtime");
    Slot s(4410 * 4); // 100 ms
    Devices d;
    ASSERT_EQ(WaveOutOpen(d.out, 0, kStereo44), kOk);
    ASSERT_EQ(WaveOutPrepareHeader(d.out, &s.header), kOk);
    t0 = Clock::now();
    ASSERT_EQ(WaveOutWrite(d.out, &s.header), kOk);
    bool woke = false;
    // The wait runs on another thread than the write, so a change has to wake a thread that never
    // touched the device. The join comes before woke is read, which keeps the two threads from
    // using it at the same time.
    std::thread waiter([&] { woke = WaitForDeviceActivity(5000); });
    waiter.join();
    const auto waited = Clock::now() - t0;
    EXPECT_TRUE(woke);
    EXPECT_TRUE(s.done());
    EXPECT_LT(waited, 1s) << "woken by the buffer, not by the time limit";

    // The descriptor is readable while a change is pending, so a program can put it in its own
    // poll loop. The timeout of 0 only asks for the state, and 0 as the result means that nothing
    // is readable.
    pollfd p{DeviceActivityDescriptor(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "the change was taken by the wait";
}

TEST(VirtualDevices, LastErrorNamesWhatFailedAndTheNextSuccessClearsIt) {
    TempDir dir;
    const std::string missing = dir.file("no-such-input.raw");
    {
        // The file is looked for at the open, so a wrong path shows there and not later as a
        // recording of silence.
        ScopedEnv env("TAVELOLITE_VIRTUAL_INPUT", missing);
        ZvWaveInHandle in;
        EXPECT_EQ(WaveInOpen(in, 0, kStereo44), kError);
        EXPECT_EQ(LastSystemError(), ENOENT);
        EXPECT_NE(LastErrorSource().find(missing), std::string::npos) << LastErrorSource();
    }
    {
        // An output file that does not exist is created, but its folder is not, so the system's
        // answer is ENOENT here as well.
        ScopedEnv env("TAVELOLITE_VIRTUAL_OUTPUT", dir.file("no-such-folder/out.raw"));
        ZvWaveOutHandle out;
        EXPECT_EQ(WaveOutOpen(out, 0, kStereo44), kError);
        EXPECT_EQ(LastSystemError(), ENOENT);
    }
    Devices d;
    ASSERT_EQ(WaveOutOpen(d.out, 0, kStereo44), kOk) << "a failed open leaves the device free";
    // The last error is shared by the calls, and a success wipes it. A caller that wants the
    // reason has to read it before making another call.
    EXPECT_EQ(LastSystemError(), 0);
    EXPECT_EQ(LastErrorSource(), "");
}

namespace {

// Runs one kind of call on freshly opened devices, `times` times, and gives the results.
std::vector<int> RunCall(const std::string& call, int times) {
    std::vector<int> rcs;
    // One slot per round, so a repeated write or add gets a fresh header. With a single one the
    // second call would answer kStillPlaying and hide the result of the fault.
    Slots s = MakeSlots(std::vector<std::size_t>(static_cast<std::size_t>(times), 64));
    Devices d;
    // Opens are handled apart because the setup below opens both devices itself. Those opens would
    // count as calls and could meet the fault under test.
    if (call == "open-in" || call == "open-out") {
        for (int i = 0; i < times; ++i) {
            if (call == "open-in") {
                ZvWaveInHandle h;
                rcs.push_back(WaveInOpen(h, 0, kStereo44));
                // Closed at once so that the next round finds the device free. After an injected
                // failure the handle is empty and there is nothing to close.
                if (h) WaveInClose(h);
            } else {
                ZvWaveOutHandle h;
                rcs.push_back(WaveOutOpen(h, 0, kStereo44));
                if (h) WaveOutClose(h);
            }
        }
        return rcs;
    }
    // EXPECT and not ASSERT, since the ASSERT macros return without a value and cannot be used in
    // a function that gives a vector.
    EXPECT_EQ(WaveOutOpen(d.out, 0, kStereo44), kOk);
    EXPECT_EQ(WaveInOpen(d.in, 0, kStereo44), kOk);
    for (int i = 0; i < times; ++i) {
        ZvWaveHeader* h = &s[static_cast<std::size_t>(i)]->header;
        if (call == "prepare-out")
            rcs.push_back(WaveOutPrepareHeader(d.out, h));
        else if (call == "prepare-in")
            rcs.push_back(WaveInPrepareHeader(d.in, h));
        else if (call == "unprepare-out") {
            // The result of the preparing step is left out, because only the call under test goes
            // into the list.
            WaveOutPrepareHeader(d.out, h);
            rcs.push_back(WaveOutUnprepareHeader(d.out, h));
        } else if (call == "unprepare-in") {
            WaveInPrepareHeader(d.in, h);
            rcs.push_back(WaveInUnprepareHeader(d.in, h));
        } else if (call == "write") {
            WaveOutPrepareHeader(d.out, h);
            rcs.push_back(WaveOutWrite(d.out, h));
        } else if (call == "add") {
            WaveInPrepareHeader(d.in, h);
            rcs.push_back(WaveInAddBuffer(d.in, h));
        } else if (call == "start")
            rcs.push_back(WaveInStart(d.in));
        else if (call == "stop")
            rcs.push_back(WaveInStop(d.in));
        else if (call == "pause")
            rcs.push_back(WaveOutPause(d.out));
        else if (call == "restart")
            rcs.push_back(WaveOutRestart(d.out));
        else if (call == "reset-in")
            rcs.push_back(WaveInReset(d.in));
        else if (call == "reset-out")
            rcs.push_back(WaveOutReset(d.out));
        else if (call == "close-in" || call == "close-out") {
            const int rc = call == "close-in" ? WaveInClose(d.in) : WaveOutClose(d.out);
            rcs.push_back(rc);
            // A close that failed leaves the device open, and the next round closes that same
            // handle. Only a close that worked needs a new open. For a fault on the second call
            // this gives kOk, the code, kOk.
            if (rc == kOk) { // open again for the next round
                const int again = call == "close-in" ? WaveInOpen(d.in, 0, kStereo44)
                                                     : WaveOutOpen(d.out, 0, kStereo44);
                EXPECT_EQ(again, kOk);
            }
        } else
            ADD_FAILURE() << "no such call in the test: " << call;
    }
    // A device whose every close fails can only be abandoned.
    if (call == "close-in" || call == "close-out") {
        // With a fault on each close, d could not close its devices either, and they would still
        // be taken in the next test. The handles are emptied afterwards because they no longer
        // belong to an open device.
        Shutdown();
        d.in = {};
        d.out = {};
    }
    return rcs;
}

} // namespace

TEST(VirtualDevices, InjectedFaultsAnswerTheirCodeOnTheChosenCall) {
    const char* calls[] = {"open-in",      "open-out",      "prepare-in", "prepare-out",
                           "unprepare-in", "unprepare-out", "add",        "write",
                           "start",        "stop",          "pause",      "restart",
                           "reset-in",     "reset-out",     "close-in",   "close-out"};
    int code = 3;
    for (const char* call : calls) {
        // The sixteen calls get the codes 4 to 19. As neighbours differ, a fault left over from
        // the call before would give the wrong number. The step back to 3 keeps the codes at 34 or
        // below if the list grows.
        code = code == 34 ? 3 : code + 1; // a different code for each call
        {
            // For the first call the setting reads open-in=4@2, which means answer 4 on the second
            // such call only. The rounds open the device anew, so the count has to run on across
            // opens or it would never reach 2.
            ScopedEnv env("TAVELOLITE_VIRTUAL_FAULT",
                          std::string(call) + "=" + std::to_string(code) + "@2");
            EXPECT_EQ(RunCall(call, 3), (std::vector<int>{kOk, code, kOk}))
                << call << ", second call";
        }
        {
            ScopedEnv env("TAVELOLITE_VIRTUAL_FAULT",
                          std::string(call) + "=" + std::to_string(code));
            // Without a position the fault meets each call, so both rounds answer the code.
            EXPECT_EQ(RunCall(call, 2), (std::vector<int>{code, code})) << call << ", every call";
        }
    }
}

TEST(VirtualDevices, InjectedFaultsChangeNothingAndNameThemselves) {
    // Two faults in one setting, with blanks around the names, numbers and signs, which must be
    // accepted. Only the second write fails, but each add does.
    ScopedEnv env("TAVELOLITE_VIRTUAL_FAULT", " write = 33 @ 2 , add=12");
    Slots s = MakeSlots({64, 64});
    Slot in(64);
    Devices d;
    ASSERT_EQ(WaveOutOpen(d.out, 0, kStereo44), kOk);
    ASSERT_EQ(WaveInOpen(d.in, 0, kStereo44), kOk);
    Prepare(d.out, s);
    // Paused so that the first buffer stays queued, and no playing goes on while the failed write
    // is looked at.
    ASSERT_EQ(WaveOutPause(d.out), kOk);
    ASSERT_EQ(WaveOutWrite(d.out, &s[0]->header), kOk);
    // 33 is the value of kStillPlaying. This buffer was never queued, so the answer can only come
    // from the fault and not from the real rule.
    EXPECT_EQ(WaveOutWrite(d.out, &s[1]->header), kStillPlaying);
    EXPECT_EQ(s[1]->flags(), kHeaderPrepared) << "the failed write did not queue the buffer";
    // The source quotes the entry as it was written, inner blanks included, so the user can find
    // it in the setting.
    EXPECT_NE(LastErrorSource().find("write = 33 @ 2"), std::string::npos) << LastErrorSource();
    ASSERT_EQ(WaveInPrepareHeader(d.in, &in.header), kOk);
    EXPECT_EQ(WaveInAddBuffer(d.in, &in.header), 12);
    // 12 lies in the gap of the text table. An injected code is passed on as it is, even when no
    // text belongs to it.
    EXPECT_STREQ(ResultText(12), "Unknown MM Error!");
}

TEST(VirtualDevices, BuffersThatNeverCompleteComeBackOnlyByReset) {
    TempDir dir;
    ScopedEnv capture("TAVELOLITE_VIRTUAL_OUTPUT", dir.file("out.raw"));
    {
        ScopedEnv env("TAVELOLITE_VIRTUAL_FAULT", "never-complete=out@2");
        Slots s = MakeSlots({40, 40, 40});
        Devices d;
        ASSERT_EQ(WaveOutOpen(d.out, 0, kStereo44), kOk);
        s[0]->memory.assign(40, 1);
        Prepare(d.out, s);
        for (auto& p : s) ASSERT_EQ(WaveOutWrite(d.out, &p->header), kOk);
        ASSERT_TRUE(WaitUntil([&] { return s[0]->done(); }));
        // The second buffer is stuck and the third waits behind it, because buffers finish in
        // order. One fault therefore holds up the rest of the queue.
        EXPECT_FALSE(WaitUntil([&] { return s[1]->done() || s[2]->done(); }, 50ms));
        // The stuck buffer is not played at all: the file ends after the 40 bytes of the first.
        EXPECT_EQ(testsupport::ReadBytes(dir.file("out.raw")), s[0]->bytes());
        EXPECT_EQ(WaveOutClose(d.out), kStillPlaying);
        ASSERT_EQ(WaveOutReset(d.out), kOk);
        EXPECT_TRUE(AllDone(s));
    }
    {
        ScopedEnv env("TAVELOLITE_VIRTUAL_FAULT", "never-complete=in");
        Slots s = MakeSlots({40, 40});
        Devices d;
        ASSERT_EQ(WaveInOpen(d.in, 0, kStereo44), kOk);
        Prepare(d.in, s);
        for (auto& p : s) ASSERT_EQ(WaveInAddBuffer(d.in, &p->header), kOk);
        ASSERT_EQ(WaveInStart(d.in), kOk);
        // With no position given, the very first buffer is already held back.
        EXPECT_FALSE(WaitUntil([&] { return s[0]->done(); }, 50ms));
        ASSERT_EQ(WaveInReset(d.in), kOk);
        EXPECT_TRUE(AllDone(s));
        // The held buffer comes back from the reset as done but empty, just like one of an input
        // that never started.
        EXPECT_EQ(s[0]->header.bytesRecorded, 0u);
    }
}

TEST(VirtualDevices, MalformedSettingsMakeTheOpenFail) {
    struct Case {
        const char* variable;
        const char* value;
    };
    // The rows cover a missing code, a code that is no number, a code of 0, a position of 0 where
    // counting starts at 1, an unknown call and an empty entry in the middle or at the end. The
    // loopback delay must be a plain number that is neither negative nor too large, so a unit such
    // as ms is refused.
    const Case cases[] = {
        {"TAVELOLITE_VIRTUAL_FAULT", "write"},
        {"TAVELOLITE_VIRTUAL_FAULT", "write=abc"},
        {"TAVELOLITE_VIRTUAL_FAULT", "write=0"},
        {"TAVELOLITE_VIRTUAL_FAULT", "write=3@0"},
        {"TAVELOLITE_VIRTUAL_FAULT", "write=3@x"},
        {"TAVELOLITE_VIRTUAL_FAULT", "nosuch=3"},
        {"TAVELOLITE_VIRTUAL_FAULT", "write=3,,add=4"},
        {"TAVELOLITE_VIRTUAL_FAULT", "write=3,"},
        {"TAVELOLITE_VIRTUAL_FAULT", "never-complete=sideways"},
        {"TAVELOLITE_VIRTUAL_PACE", "slow"},
        {"TAVELOLITE_VIRTUAL_LOOPBACK", "-1"},
        {"TAVELOLITE_VIRTUAL_LOOPBACK", "480001"},
        {"TAVELOLITE_VIRTUAL_LOOPBACK", "12ms"},
    };
    for (const auto& c : cases) {
        ScopedEnv env(c.variable, c.value);
        ZvWaveOutHandle out;
        ZvWaveInHandle in;
        // Both directions refuse a bad setting, even one that concerns only the other: a malformed
        // write fault stops the input from opening too.
        EXPECT_EQ(WaveOutOpen(out, 0, kStereo44), kInvalidParameter) << c.value;
        EXPECT_EQ(WaveInOpen(in, 0, kStereo44), kInvalidParameter) << c.value;
        EXPECT_NE(LastErrorSource().find(c.variable), std::string::npos) << LastErrorSource();
    }
}

// The delay is in frames: 441 is 10 ms at the 44100 Hz used below.
struct LoopCase {
    const char* pace;
    int delay;
    int outChannels, inChannels;
};

// Input frame k of a start is output frame k - delay, silence before, in the input's channels,
// whether the clocks run fast or in real time (where the output runs dry at its end and the
// input hears that silence).
TEST(VirtualDevices, TheLoopbackInputHearsTheOutputDelayedToTheFrame) {
    // The pairs of channel counts cover equal, narrowing and widening. A delay of 2205 is exactly
    // one buffer, so the first input buffer is silent throughout, while 1234 ends in the middle of
    // one.
    const LoopCase cases[] = {{"fast", 0, 2, 2},    {"fast", 441, 2, 1},    {"fast", 2205, 1, 2},
                              {"fast", 1234, 1, 1}, {"realtime", 441, 2, 2}};
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(std::string(c.pace) + " " + std::to_string(c.delay));
        ScopedEnv pace("TAVELOLITE_VIRTUAL_PACE", c.pace);
        ScopedEnv loop("TAVELOLITE_VIRTUAL_LOOPBACK", std::to_string(c.delay));
        constexpr std::size_t kFrames = 2205; // a buffer, 50 ms
        // One run of noise for the whole output, cut into four buffers below, so the check can
        // index it by frame and ignore the borders between buffers.
        const auto played = Noise(4 * kFrames * 2 * c.outChannels, 9);
        Slots outs = MakeSlots(std::vector<std::size_t>(4, kFrames * 2 * c.outChannels));
        for (std::size_t i = 0; i < outs.size(); ++i)
            std::copy_n(played.begin() + static_cast<std::ptrdiff_t>(i * outs[i]->memory.size()),
                        outs[i]->memory.size(), outs[i]->memory.begin());
        Slots ins = MakeSlots(std::vector<std::size_t>(4, kFrames * 2 * c.inChannels));
        {
            Devices d;
            ASSERT_EQ(WaveOutOpen(d.out, 0, Pcm16Format(c.outChannels, 44100)), kOk);
            ASSERT_EQ(WaveInOpen(d.in, 0, Pcm16Format(c.inChannels, 44100)), kOk);
            Prepare(d.out, outs);
            Prepare(d.in, ins);
            for (auto& s : ins) ASSERT_EQ(WaveInAddBuffer(d.in, &s->header), kOk);
            // The output is filled while paused and let go only after the input has started.
            // Otherwise its first frames could be played before anyone listens, and the frames
            // would not line up.
            ASSERT_EQ(WaveOutPause(d.out), kOk);
            for (auto& s : outs) ASSERT_EQ(WaveOutWrite(d.out, &s->header), kOk);
            ASSERT_EQ(WaveInStart(d.in), kOk);
            ASSERT_EQ(WaveOutRestart(d.out), kOk);
            // Only the input is waited for. It records 8820 frames, of which the first c.delay are
            // silence, so the last c.delay frames of the output are not heard and not checked.
            ASSERT_TRUE(WaitUntil([&] { return AllDone(ins); }));
            // (In real time the cable goes on once the buffers are full: that is lost, as it
            // would be from a sound card.)
            ZvWaveDropouts lost;
            ASSERT_EQ(WaveInGetDropouts(d.in, lost), kOk);
            if (std::string(c.pace) == "fast") {
                EXPECT_EQ(lost.count, 0u);
            }
        }
        const auto heard = Concat(ins, true);
        ASSERT_EQ(heard.size(), 4 * kFrames * 2 * c.inChannels);
        for (std::size_t k = 0; k < 4 * kFrames; ++k) {
            for (int ch = 0; ch < c.inChannels; ++ch) {
                const std::size_t at = (k * c.inChannels + ch) * 2;
                std::uint8_t lo = 0, hi = 0;
                // This test comes before the subtraction because k is unsigned: k - c.delay would
                // wrap to a huge index for the frames before the delay has passed.
                if (k >= static_cast<std::size_t>(c.delay)) {
                    // A mono output is heard on both input channels, as min(ch, 0) is 0. A stereo
                    // output is heard on a mono input by its left channel alone, not as a mix.
                    // With a delay of 441 and a stereo output, frame 500 of a mono input is at
                    // byte 1000 and comes from output frame 59, byte 59 * 2 * 2 = 236.
                    const std::size_t from =
                        ((k - c.delay) * c.outChannels + std::min(ch, c.outChannels - 1)) * 2;
                    lo = played[from];
                    hi = played[from + 1];
                }
                ASSERT_EQ(heard[at], lo) << "frame " << k << " channel " << ch;
                ASSERT_EQ(heard[at + 1], hi) << "frame " << k << " channel " << ch;
            }
        }
    }
}

TEST(VirtualDevices, TheLoopbackInputHearsSilenceWhileNoOutputIsOpen) {
    ScopedEnv loop("TAVELOLITE_VIRTUAL_LOOPBACK", "10");
    Slots ins = MakeSlots({4000, 4000});
    // Filled with 7 beforehand, so the zeros found later must have been written by the device and
    // are not just untouched memory.
    for (auto& s : ins) std::fill(s->memory.begin(), s->memory.end(), char{7});
    Devices d;
    ASSERT_EQ(WaveInOpen(d.in, 0, kStereo44), kOk);
    Prepare(d.in, ins);
    for (auto& s : ins) ASSERT_EQ(WaveInAddBuffer(d.in, &s->header), kOk);
    ASSERT_EQ(WaveInStart(d.in), kOk);
    ASSERT_TRUE(WaitUntil([&] { return AllDone(ins); }));
    const auto heard = Concat(ins, true);
    ASSERT_EQ(heard.size(), 8000u);
    // The loopback takes the place of the test tone: with no output open the input hears zeros and
    // does not fall back to the tone.
    EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(Backends, TheCommandLineChoiceWinsOverTheEnvironment) {
    {
        ScopedEnv env("TAVELOLITE_AUDIO", "portaudio");
        // The argument is the choice from the command line, and an empty one means that none was
        // made, so the variable decides.
        EXPECT_EQ(ChooseBackendName("virtual"), "virtual");
        EXPECT_EQ(ChooseBackendName(""), "portaudio");
    }
    {
        // A variable that is set but empty counts as not set.
        ScopedEnv env("TAVELOLITE_AUDIO", "");
        EXPECT_EQ(ChooseBackendName(""), "default") << "the default";
    }
    std::string why;
    // An unknown name is refused, and the reason repeats it so that a typing error is easy to see.
    EXPECT_FALSE(SelectBackend("alsa", &why));
    EXPECT_NE(why.find("alsa"), std::string::npos);

    Slot s(64);
    Devices d;
    ASSERT_EQ(WaveOutOpen(d.out, 0, kStereo44), kOk);
    // Open handles belong to the backend that gave them out, so a change has to wait until they
    // are closed. The refusal leaves the present one in use.
    EXPECT_FALSE(SelectBackend("portaudio", &why)) << "not while a device is open";
    EXPECT_EQ(BackendName(), "virtual");
    // Asking for the current backend succeeds even with a device open and must not restart it, or
    // the handle in d would stop working.
    EXPECT_TRUE(SelectBackend("virtual")) << "choosing the one in use changes nothing";
    EXPECT_EQ(WaveOutPrepareHeader(d.out, &s.header), kOk) << "and the open device still works";
}
