/*
 * Drives the engine's buffer steps one call at a time on files in a temporary directory, so that
 * each step's effect on the pass and the file can be checked alone. The settings become buffer and
 * block sizes in ComputeBufferQuantities, and BeginPass opens a pass with them. ReadBlock then
 * fills the blocks from the file, while ClaimRecordBuffer reserves space that WriteBlock later
 * writes out. The steps share the pass's logical buffers, its physical blocks and the next frame,
 * so they are called in buffer order after BeginPass. The queue and the progress, time and meter
 * displays are tested separately.
 */
#include "engine/ZvPass.h"
#include "engine/ZvQueue.h"
#include "engine/ZvWaveMultitrack.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

using testsupport::TempDir;

// Item numbers run from 1 to the capacity and round again, with 0 meaning that there is none.
// NextItem only tells which number comes next; NewItem takes it.
TEST(ZvQueue, CyclesAndDropsTheOldestWhenFull) {
    ZvQueue q;
    q.Setup(3);
    EXPECT_EQ(q.Oldest(), 0) << "empty";
    EXPECT_EQ(q.NextItem(), 1);
    EXPECT_EQ(q.NewItem(), 1);
    EXPECT_EQ(q.NewItem(), 2);
    EXPECT_EQ(q.NewItem(), 3);
    EXPECT_EQ(q.NextItem(), 1);
    // The queue is full, so item 1 is used again and its old entry dropped; from oldest to latest
    // it now holds 2, 3, 1.
    EXPECT_EQ(q.NewItem(), 1);
    EXPECT_EQ(q.Count(), 3);
    EXPECT_EQ(q.Oldest(), 2);
    EXPECT_EQ(q.Latest(), 1);
    // ItemNumber counts places from the oldest, starting at 1, so place 3 is the latest item.
    EXPECT_EQ(q.ItemNumber(1), q.Oldest());
    EXPECT_EQ(q.ItemNumber(3), 1);
    int marker = 0;
    q.setOldestObject(&marker);
    EXPECT_EQ(q.OldestObject(), &marker);
    // Takes off the oldest, item 2, and leaves 3 and 1.
    q.Retire();
    EXPECT_EQ(q.Oldest(), 3);
    EXPECT_EQ(q.Count(), 2);
    q.Retire();
    q.Retire();
    q.Retire(); // on an empty queue: nothing happens
    EXPECT_EQ(q.Count(), 0);
    EXPECT_EQ(q.OldestObject(), nullptr);
    EXPECT_EQ(q.NewItem(), 2) << "the cycle goes on where it was";
}

// The first row worked through: 2 s at 32000 Hz is 64000 frames, over 8 buffers 8000 each. Times 4
// samples a frame that is 32000 words; times 2 channels of 2 bytes it is 32000 device bytes. In
// all rows the buffers per block come out as the largest divisor of the buffer count that is not
// above the block size.
TEST(BufferQuantities, FramesAndBlocks) {
    struct Case {
        int buffers, blockSize;
        float slice;
        int rate, frameSize, channels;
        int physical, perBlock, frames, words, deviceBytes;
    };
    const Case cases[] = {
        {8, 2, 2.0f, 32000, 4, 2, 4, 2, 8000, 32000, 32000},   // the engine's initial values
        {8, 1, 0.25f, 44100, 4, 2, 8, 1, 1378, 5512, 5512},    // RoundEven(11025) \ 8
        {8, 2, 2.0f, 11025, 2, 1, 4, 2, 2756, 5512, 5512},     // RoundEven(22050) \ 8, mono device
        {6, 4, 2.0f, 32000, 4, 2, 2, 3, 10666, 42664, 42664},  // 6 with 4: blocks of 3
        {14, 4, 2.0f, 32000, 1, 2, 7, 2, 4571, 4571, 18284},   // 4 does not divide 14: blocks of 2
        {10, 3, 2.0f, 32000, 1, 2, 5, 2, 6400, 6400, 25600},   // 3 does not divide 10: blocks of 2
        {2, 8, 2.0f, 32000, 1, 2, 1, 2, 32000, 32000, 128000}, // larger than the count: one block
        {16, 8, 0.1f, 11025, 3, 1, 2, 8, 68, 204, 136},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.buffers << " buffers, block size " << c.blockSize
                                        << ", " << c.slice << " s at " << c.rate);
        const auto q = ComputeBufferQuantities(c.buffers, c.blockSize, c.slice, c.rate, c.frameSize,
                                               c.channels);
        EXPECT_EQ(q.PhysicalBufferCount, c.physical);
        EXPECT_EQ(q.BuffersPerBlock, c.perBlock);
        EXPECT_EQ(q.PhysicalBufferCount * q.BuffersPerBlock, c.buffers)
            << "every logical buffer has a block";
        EXPECT_EQ(q.FramesPerBuffer, c.frames);
        EXPECT_EQ(q.FramesPerBlock, c.frames * c.perBlock);
        EXPECT_EQ(q.BufferWords, c.words);
        EXPECT_EQ(q.DeviceBufferBytes, c.deviceBytes);
        // The mix is counted in 16-bit samples and the device buffer in bytes, hence half.
        EXPECT_EQ(q.MixBufferLength, c.deviceBytes / 2);
    }
}

TEST(BufferQuantities, WhatNoPassCanHoldIsRefusedBeforeAnythingIsAllocated) {
    struct Case {
        int buffers;
        float slice;
        int frameSize, channels;
        const char* says;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The NaN row matters because NaN compares false with everything, so a plain test for zero or
    // less would let it through. At 1e5 s there are 4410000000 frames, already too many for 32
    // bits, so the size has to be judged before it is narrowed.
    const Case cases[] = {
        {8, 0.0f, 4, 2, "a time slice of 0 s is not a length of time"},
        {8, -2.0f, 4, 2, "a time slice of -2 s is not a length of time"},
        {8, std::nanf(""), 4, 2, "is not a length of time"},
        {8, inf, 4, 2, "is not a length of time"},
        {8, 1e-30f, 4, 2, "too short to give each of 8 buffers a frame"},
        {8, 1e30f, 4, 2, "more than a pass may hold (256 MB)"},
        {8, 1e6f, 4, 2, "would take"},
        {8, 1e5f, 4, 2, "would take"},
        {0, 2.0f, 4, 2, "the number of buffers, 0, is not one from 2 to 32"},
        {33, 2.0f, 4, 2, "the number of buffers, 33"},
        {8, 2.0f, 0, 2, "a frame of 0 samples"},
        {8, 2.0f, 2147483647, 2, "a frame of 2147483647 samples"},
        {8, 2.0f, 4, 3, "a sound device of 3 channels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const auto q =
            ComputeBufferQuantities(c.buffers, 2, c.slice, 44100, c.frameSize, c.channels);
        EXPECT_NE(q.Refusal.find(c.says), std::string::npos) << q.Refusal;
        // A refusal leaves the quantities at zero, so nothing can be sized from half-computed
        // values.
        EXPECT_EQ(q.FramesPerBuffer, 0);
        EXPECT_EQ(q.PhysicalBufferCount * q.BuffersPerBlock, 0);
    }
    // The largest settings a user can choose fit, with room to spare.
    const auto q = ComputeBufferQuantities(32, 8, 16.0f, 44100, 4, 2);
    EXPECT_TRUE(q.ok()) << q.Refusal;
    // 16 s at 44100 Hz is 705600 frames, shared among 32 buffers. With 4 samples of 2 bytes each,
    // the tracks' sound comes to about 5.6 MB, against the limit of 256 MB.
    EXPECT_EQ(q.FramesPerBuffer, 22050);
}

namespace {

// An engine set up for a pass over a recording holding `frames` frames of a known ramp.
struct PassFixture {
    TempDir dir;
    // Declared before the engine, which keeps to this order: members are built from the top and
    // destroyed from the bottom, so the host exists before the engine is given its address and
    // outlives it.
    ZvNullHost host;
    ZvWaveMultitrack engine{&host};
    std::string path;

    // The name, track count and rate are set before CreateFile makes the recording. With 0 frames
    // the file stays without sound, which the recording tests start from.
    PassFixture(int tracks, std::int64_t frames, int buffers, int blockSize, float slice,
                int rate) {
        path = dir.file("r.zvw");
        engine.setRecordingFileName(path);
        engine.setNoOfTracks(tracks);
        engine.setSampleRate(rate);
        EXPECT_TRUE(engine.CreateFile());
        std::vector<std::int16_t> samples(static_cast<std::size_t>(frames * tracks));
        // Sample i holds i + 1, so a value read back tells where it came from. Past 65535 the ramp
        // wraps.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(i + 1));
        testsupport::WriteFrames(path, samples);
        engine.setNoOfBuffers(buffers);
        engine.setBlockSize(blockSize);
        engine.setTimeSlice(slice);
    }
};

} // namespace

// Reads eight buffers in order, then goes round to buffer 1 again to meet the end of the recording
// in the middle of a block.
TEST(BufferSteps, ReadStepMapsBuffersToBlocksAndReadsOnlyAtABlocksStart) {
    // 8 buffers in blocks of 2, 100 frames per logical buffer.
    PassFixture f(2, 900, 8, 2, 0.025f, 32000);
    ZvWaveMultitrack& e = f.engine;
    e.BeginPass(2, ZvRawFile::ModeRead);
    ZvPass& p = *e.Pass();
    ASSERT_EQ(p.Q.FramesPerBuffer, 100);

    const int expectedBlock[] = {1, 1, 2, 2, 3, 3, 4, 4};
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        const auto readBefore = e.TotalBytesRead;
        ASSERT_TRUE(e.ReadBlock(n));
        EXPECT_EQ(p.Logical[n - 1].Block, expectedBlock[n - 1]);
        // Start is the buffer's first sample within its block, counted from 1: 1 for the first
        // buffer, 201 for the second, after 100 frames of 2 tracks.
        EXPECT_EQ(p.Logical[n - 1].Start, (n - 1) % 2 * 200 + 1);
        // FirstFrame belongs to the block, not to the buffer: buffers 3 and 4 both have 201.
        EXPECT_EQ(p.Logical[n - 1].FirstFrame, (n - 1) / 2 * 200 + 1);
        if (n % 2 == 0) {
            EXPECT_EQ(e.TotalBytesRead, readBefore)
                << "the second of a block never touches the file";
        } else {
            // A whole block is read at once: 200 frames of 2 tracks at 2 bytes each.
            EXPECT_EQ(e.TotalBytesRead, readBefore + 800);
        }
    }
    EXPECT_EQ(e.NextFrame(), 801);
    EXPECT_EQ(p.RawFile.SeekCount(), 1) << "consecutive blocks need one seek, the first";
    // Block 4 holds frames 601..800: track 1 of frame 601 is sample (600 * 2) + 1.
    EXPECT_EQ(p.Physical[3].Samples[0], 1201);
    EXPECT_EQ(p.Physical[3].FilePos, 3000 + 600 * 4);

    // The next block runs past the end at frame 900: silence there, not what block 1 held before.
    ASSERT_TRUE(e.ReadBlock(1));
    const auto& s = p.Physical[0].Samples;
    // Frames 801 to 900 are the last with sound: 800 * 2 + 1 = 1601 up to 900 * 2 = 1800, filling
    // the first 200 samples of the block.
    EXPECT_EQ(s[0], 1601);
    EXPECT_EQ(s[199], 1800);
    EXPECT_TRUE(std::all_of(s.begin() + 200, s.end(), [](auto v) { return v == 0; }));
    EXPECT_EQ(p.Logical[0].SoundFrames, 100);
    // Its second buffer lies wholly past the end: silence alone is not read, so a pass ends
    // within a buffer of its last frame however many buffers a block holds.
    EXPECT_FALSE(e.ReadBlock(2)) << "nothing left to play in this block";
    EXPECT_TRUE(p.Logical[1].AtEnd);
    EXPECT_EQ(e.NextFrame(), 901);
}

TEST(BufferSteps, ReadStepStopsAtThePositionedStopFrame) {
    PassFixture f(1, 1000, 4, 1, 0.0125f, 32000); // 100 frames per buffer
    ZvWaveMultitrack& e = f.engine;
    e.setPositioningOn(true);
    // The position is a fraction of the length, so this starts at frame 100 of 1000. The first
    // buffer takes frames 100 to 199 and the second only frame 200, the stop, which is why the
    // next frame is 201 and a third read is refused.
    e.ChangePosition(1, 10);
    e.ChangePositionStop(2, 10); // frame 200
    e.BeginPass(1, ZvRawFile::ModeRead);
    ASSERT_TRUE(e.ReadBlock(1));
    ASSERT_TRUE(e.ReadBlock(2));
    EXPECT_EQ(e.NextFrame(), 201);
    const auto read = e.TotalBytesRead;
    EXPECT_FALSE(e.ReadBlock(3));
    EXPECT_TRUE(e.StopReached());
    EXPECT_EQ(e.TotalBytesRead, read) << "nothing read";
}

// The test takes the sound device's part: it claims a buffer, marks it filled, puts its number n
// in every sample and asks for it to be written.
TEST(BufferSteps, ClaimAndWriteStepsWriteWholeBlocksAtTheirFrames) {
    PassFixture f(4, 0, 8, 2, 0.025f, 32000); // 100 frames per buffer, 4 tracks
    ZvWaveMultitrack& e = f.engine;
    e.setPositioningOn(true);
    e.ChangePosition(1, 10);
    e.BeginPass(2, ZvRawFile::ModeReadWrite);
    ZvPass& p = *e.Pass();
    auto length = std::filesystem::file_size(f.path);

    std::vector<int> writes;
    for (int n = 1; n <= 8; ++n) {
        ASSERT_TRUE(e.ClaimRecordBuffer(n));
        p.Logical[n - 1].Filled = true;
        auto& block = p.Physical[p.Logical[n - 1].Block - 1].Samples;
        // Block and Start both count from 1, hence the subtractions; 400 samples are one buffer of
        // 100 frames and 4 tracks.
        std::fill(block.begin() + p.Logical[n - 1].Start - 1,
                  block.begin() + p.Logical[n - 1].Start - 1 + 400, static_cast<std::int16_t>(n));
        EXPECT_EQ(std::filesystem::file_size(f.path), length) << "claims never touch the file";
        const auto before = e.TotalBytesWritten;
        ASSERT_TRUE(e.WriteBlock(n));
        if (e.TotalBytesWritten != before) writes.push_back(n);
        // Taken again after each write, so that the check on the next claim compares with the
        // current size.
        length = std::filesystem::file_size(f.path);
    }
    // WriteBlock answers true for the first buffer of a block but writes nothing; the block goes
    // out whole with its second buffer.
    EXPECT_EQ(writes, (std::vector<int>{2, 4, 6, 8}));
    EXPECT_FALSE(p.Logical[0].Filled);
    EXPECT_FALSE(p.Logical[7].Filled);
    e.EndPass();

    const auto bytes = testsupport::ReadBytes(f.path);
    ASSERT_EQ(bytes.size(), 3000u + 800 * 8);
    for (int n = 1; n <= 8; ++n) {
        const std::size_t at = 3000 + static_cast<std::size_t>(n - 1) * 800;
        // Samples are stored low byte first and n is at most 8, so the low byte alone is n. A
        // buffer takes 800 bytes, which puts the low byte of its last sample at offset 798.
        EXPECT_EQ(bytes[at], n) << n;
        EXPECT_EQ(bytes[at + 799 - 1], n) << n;
    }
}

TEST(BufferSteps, ClaimFromAPositionWritesTheFirstBlockThere) {
    PassFixture f(4, 0, 8, 2, 2.0f, 32000); // 8000 frames per buffer, 16000 per block
    ZvWaveMultitrack& e = f.engine;
    e.setPositioningOn(true);
    e.BeginPass(2, ZvRawFile::ModeReadWrite);
    ASSERT_EQ(e.NextFrame(), 1);
    e.EndPass();
    // Position directly: 16001 is the start of the second block of a 4-track recording.
    std::filesystem::resize_file(f.path, 3000 + 8 * 40000);
    e.ChangePosition(400, 1000); // 0.4 * 40000 = 16000
    ASSERT_EQ(e.PositionStartFrame(), 16000);
    e.ChangePosition(16001, 40000);
    ASSERT_EQ(e.PositionStartFrame(), 16001);
    e.BeginPass(2, ZvRawFile::ModeReadWrite);
    ASSERT_TRUE(e.ClaimRecordBuffer(1));
    // Frames count from 1, so frame 16001 has 16000 frames of 8 bytes before it: 3000 + 128000 =
    // 131000.
    EXPECT_EQ(e.Pass()->Physical[0].FilePos, 3000 + 16000 * 4 * 2);
}

TEST(BufferSteps, ARecordingStopsBeforeTheFormatsSizeLimit) {
    PassFixture f(4, 0, 2, 1, 2.0f, 44100); // 44100 frames per buffer: 352800 bytes a block
    ZvWaveMultitrack& e = f.engine;
    e.setPositioningOn(true);
    // A (sparse) recording that ends one and a half blocks before 2^31 - 1 bytes.
    std::filesystem::resize_file(f.path, 3000 + 8LL * 268368931);
    // The whole fraction puts the start on the last frame, so the first block begins 268368930
    // frames into the sound.
    e.ChangePosition(1000, 1000);
    ASSERT_EQ(e.PositionStartFrame(), 268368931);
    e.BeginPass(2, ZvRawFile::ModeReadWrite);
    // 3000 + 268368930 * 8 + 352800 = 2147307240 fits; a second block would not.
    ASSERT_TRUE(e.ClaimRecordBuffer(1));
    // This block would end at byte 2147660040, past 2147483647. The claim already refuses it,
    // before there is any sound to lose.
    EXPECT_FALSE(e.ClaimRecordBuffer(2));
    EXPECT_TRUE(e.Pass()->SizeLimitReached);
}

TEST(BufferSteps, Displays) {
    struct Bar : ZvProgressDisplay {
        int value = 0, max = 100, sets = 0;
        int Value() const override { return value; }
        void setValue(int v) override {
            value = v;
            ++sets;
        }
        int Max() const override { return max; }
        void setMax(int m) override { max = m; }
    } bar;
    struct Label : ZvCaptionDisplay {
        std::vector<std::string> shown;
        void setCaption(const std::string& c) override { shown.push_back(c); }
    } label;
    // Starts at 99 so that a zero later on shows that ClearMeters really set it.
    struct Meter : ZvMeterDisplay {
        int value = 99;
        void setValue(int v) override { value = v; }
    } m1, m2;

    ZvNullHost host;
    ZvWaveMultitrack e(&host);
    e.StepDisplay(nullptr); // nothing attached: nothing happens
    e.ClearMeters();
    e.ShowTime(5);

    int max = 0;
    e.oProgress = &bar;
    // The maximum is passed by reference and raised to at least 1, so the caller's variable
    // changes along with the bar.
    e.SetProgressMax(max);
    EXPECT_EQ(max, 1);
    EXPECT_EQ(bar.max, 1);
    max = -5;
    e.SetProgressMax(max);
    EXPECT_EQ(max, 1);
    max = 500;
    e.SetProgressMax(max);
    EXPECT_EQ(bar.max, 500);

    bar.value = 499;
    e.StepDisplay(&bar);
    EXPECT_EQ(bar.value, 500);
    // Stepping from the maximum of 500 goes to 1, not to 0.
    e.StepDisplay(&bar);
    EXPECT_EQ(bar.value, 1) << "wraps past its maximum";

    e.oTimeProgress = &label;
    e.ShowTime(75);
    e.ShowTime(75);
    e.ShowTime(76);
    // The earlier ShowTime(5) ran with no label attached and so leaves no entry here.
    EXPECT_EQ(label.shown, (std::vector<std::string>{"01:15", "01:16"}))
        << "a label is set only when it changes";

    ZvMeterCollection meters;
    meters.meters = {&m1, &m2};
    e.oChannelMeter = &meters;
    e.ClearMeters(); // four tracks, two meters: the missing ones are passed over
    EXPECT_EQ(m1.value, 0);
    EXPECT_EQ(m2.value, 0);
}

#include <csignal>
#include <sys/resource.h>

TEST(BufferSteps, AFailedWriteIsReportedAndTakenBackToWholeFrames) {
    PassFixture f(4, 0, 4, 2, 0.05f, 32000); // 400 frames per buffer: 6400-byte blocks
    ZvWaveMultitrack& e = f.engine;
    e.BeginPass(2, ZvRawFile::ModeReadWrite);
    ZvPass& p = *e.Pass();
    for (int n = 1; n <= 2; ++n) ASSERT_TRUE(e.ClaimRecordBuffer(n));
    ASSERT_TRUE(e.WriteBlock(2));
    ASSERT_EQ(std::filesystem::file_size(f.path), 3000u + 6400);

    // The file may grow by half a block more: the next write runs out of room part-way.
    struct sigaction ignore {
    }, old{};
    // By default SIGXFSZ ends the process; when it is ignored, the write fails with EFBIG and the
    // engine can report it.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    // Only the soft limit is lowered, since an ordinary process could not raise the hard one
    // again. At 12600 bytes, 3200 of the next 6400 fit.
    limited.rlim_cur = 3000 + 6400 + 3200;
    setrlimit(RLIMIT_FSIZE, &limited);
    for (int n = 3; n <= 4; ++n) ASSERT_TRUE(e.ClaimRecordBuffer(n));
    // The result is kept and checked later, because the limit covers the whole process and would
    // also stop other files from growing, such as a test log.
    const bool written = e.WriteBlock(4);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_FALSE(written);
    EXPECT_EQ(p.FileError, EFBIG);
    EXPECT_EQ(std::filesystem::file_size(f.path), 3000u + 6400)
        << "the partial block is taken back";
}
