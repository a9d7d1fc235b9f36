// The binder of the mixing library: found beside the executable or through the environment,
// and a missing library or export reported as failure, never a crash.

#include "engine/ZvWaveLibrary.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The variable is cleared on both sides of a test, so neither the shell that started the run nor a
// test that set it can decide which file the next test loads.
class ZvWaveLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { ::unsetenv("TAVELOLITE_ZVWAVE_LIBRARY"); }
    void TearDown() override { ::unsetenv("TAVELOLITE_ZVWAVE_LIBRARY"); }
};

// One frame of two tracks at gain 16384 (x 1 after >> 14): left = right = 300 + 500.
bool MixOneFrame(ZvWaveLibrary& lib, std::vector<std::int16_t>& out) {
    // One frame is one sample from each track, side by side.
    const std::int16_t frames[2] = {300, 500};
    const std::int16_t gain[2] = {16384, 16384};
    // A flag of -1 marks a track that takes part in the mix.
    const std::int32_t flags[2] = {-1, -1};
    // The fill of -1 cannot be mistaken for the mix, which is 800, so a caller can tell an
    // untouched buffer from a written one.
    out.assign(2, -1);
    return lib.MergeZvWaveTracksIntoStereo2(out.data(), frames, 2, 2, gain, gain, flags, 2);
}

} // namespace

TEST_F(ZvWaveLibraryTest, LoadsTheLibraryBesideTheExecutableAtTheFirstCall) {
    ZvWaveLibrary lib;
    // Constructing the binder loads nothing; the path stays empty until an export is first called.
    EXPECT_TRUE(lib.LoadedPath().empty());
    std::vector<std::int16_t> out;
    ASSERT_TRUE(MixOneFrame(lib, out)) << lib.LastError();
    EXPECT_EQ(out, (std::vector<std::int16_t>{800, 800}));
    EXPECT_TRUE(lib.LastError().empty());
    EXPECT_EQ(lib.LastResult(), 1); // frames mixed
    // The two paths are compared as files, not as text, so another spelling of the same path also
    // passes.
    EXPECT_TRUE(fs::equivalent(lib.LoadedPath(), fs::path(TAVELO_BIN_DIR) / "libzvwave.so"));
}

TEST_F(ZvWaveLibraryTest, TheEnvironmentPointsAtAnotherFile) {
    testsupport::TempDir dir;
    const std::string copy = dir.file("another-zvwave.so");
    // A copy under another name shows that the variable decided: the default file is still there
    // and would mix just as well.
    fs::copy_file(fs::path(TAVELO_BIN_DIR) / "libzvwave.so", copy);
    ::setenv("TAVELOLITE_ZVWAVE_LIBRARY", copy.c_str(), 1);
    ZvWaveLibrary lib;
    std::vector<std::int16_t> out;
    ASSERT_TRUE(MixOneFrame(lib, out)) << lib.LastError();
    EXPECT_EQ(lib.LoadedPath(), copy);
    EXPECT_EQ(out, (std::vector<std::int16_t>{800, 800}));
}

// Every export fails cleanly, leaves its buffers alone, and says which file it could not load.
TEST_F(ZvWaveLibraryTest, AMissingLibraryIsAFailureOfEveryExport) {
    testsupport::TempDir dir;
    const std::string missing = dir.file("no-such-libzvwave.so");
    struct Setup {
        const char* name;
        bool byEnvironment;
    };
    // The file can be named to the constructor or by the variable, and both ways must fail alike.
    for (const Setup setup : {Setup{"given file", false}, Setup{"environment", true}}) {
        SCOPED_TRACE(setup.name);
        if (setup.byEnvironment) ::setenv("TAVELOLITE_ZVWAVE_LIBRARY", missing.c_str(), 1);
        // Either branch builds the binder directly in lib, so nothing is copied or moved here.
        ZvWaveLibrary lib = setup.byEnvironment ? ZvWaveLibrary() : ZvWaveLibrary(missing);
        // Each buffer has its own fill (5, 7 and 9), so a stray copy from one into another would
        // show.
        std::vector<std::int16_t> in(8, 5), frames(8, 7), out(8, 9);
        const std::int16_t gain[2] = {100, 100};
        const std::int32_t flags[2] = {-1, -1};
        std::int32_t peaks[2] = {-3, -3};
        // All eight calls go to the same binder before anything is checked, so the later ones run
        // on a binder whose load has already failed.
        const bool results[] = {
            lib.CopyFromMonoToZvWaveTrack(in.data(), frames.data(), 4, 1, 2),
            lib.CopyFromStereoToZvWaveTrack(in.data(), frames.data(), 8, 1, 2, 0),
            lib.CopyFromStereoToZvWaveTracks(in.data(), frames.data(), 8, 1, 2, 2),
            lib.MergeZvWaveTracksIntoMono(out.data(), frames.data(), 4, 2, gain, flags, 2),
            lib.MergeZvWaveTracksIntoStereo2(out.data(), frames.data(), 8, 2, gain, gain, flags, 2),
            lib.MergeZvWaveTracksIntoStereoPeak(out.data(), frames.data(), 8, 2, gain, gain, flags,
                                                2, peaks),
            lib.PeakSamples(peaks, frames.data(), 4, 2, flags, 2, 16),
            lib.CopyLongs(in.data(), out.data(), 4),
        };
        for (bool ran : results) EXPECT_FALSE(ran);
        EXPECT_NE(lib.LastError().find(missing), std::string::npos) << lib.LastError();
        EXPECT_TRUE(lib.LoadedPath().empty());
        EXPECT_EQ(frames, std::vector<std::int16_t>(8, 7));
        EXPECT_EQ(out, std::vector<std::int16_t>(8, 9));
        EXPECT_EQ(peaks[0], -3);
        ::unsetenv("TAVELOLITE_ZVWAVE_LIBRARY");
    }
}

TEST_F(ZvWaveLibraryTest, AMissingExportFailsAloneAndNamesItself) {
    // This file does load; what fails is finding the one export, so the error must name the export
    // rather than the file.
    ZvWaveLibrary lib(ZVWAVE_STUB);
    std::vector<std::int16_t> out;
    for (int attempt = 0; attempt < 2; ++attempt) { // a second call must not crash either
        EXPECT_FALSE(MixOneFrame(lib, out));
        EXPECT_NE(lib.LastError().find("MergeZvWaveTracksIntoStereo2"), std::string::npos)
            << lib.LastError();
        // MixOneFrame fills the buffer with -1 again at each attempt, so this checks both calls.
        EXPECT_EQ(out, (std::vector<std::int16_t>{-1, -1}));
    }
    // The export the stub has still works, and clears the error.
    const std::int32_t source[3] = {1, 2, 3};
    std::int32_t target[3] = {};
    // The count is in units of 4 bytes: 3 copies 12 bytes, the whole of target.
    ASSERT_TRUE(lib.CopyLongs(source, target, 3)) << lib.LastError();
    EXPECT_EQ(target[2], 3);
    EXPECT_TRUE(lib.LastError().empty());
}

TEST_F(ZvWaveLibraryTest, ARefusedCallIsAFailureThatNamesTheCallAndItsArguments) {
    ZvWaveLibrary lib;
    std::vector<std::int16_t> in(4, 5), frames(16, 7);
    // Track 5 of a four-track frame: the library changes nothing and answers -1.
    EXPECT_FALSE(lib.CopyFromMonoToZvWaveTrack(in.data(), frames.data(), 4, 5, 4));
    // Pointers appear only as "address" or "null", which keeps the sentence the same from run to
    // run while the numbers are given as passed.
    EXPECT_EQ(lib.LastError(),
              "The mixing library refused CopyFromMonoToZvWaveTrack(address, address, 4, 5, 4)");
    EXPECT_EQ(lib.LastResult(), -1);
    EXPECT_EQ(frames, std::vector<std::int16_t>(16, 7));
    EXPECT_FALSE(lib.CopyLongs(nullptr, frames.data(), 2));
    EXPECT_EQ(lib.LastError(), "The mixing library refused CopyLongs(null, address, 2)");
    ASSERT_TRUE(lib.CopyFromMonoToZvWaveTrack(in.data(), frames.data(), 4, 4, 4))
        << lib.LastError();
    EXPECT_TRUE(lib.LastError().empty());
    // Tracks count from 1, so track 4 of the first frame is sample 3. It also shows that a refusal
    // does not stop later calls on the same binder.
    EXPECT_EQ(frames[3], 5);
}
