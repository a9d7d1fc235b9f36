#include "storage/ZvRawFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <numeric>
#include <sys/stat.h>

using testsupport::TempDir;

namespace {

struct Messages {
    std::vector<std::string> seen;
    ZvRawFile::MessageSink sink() {
        return [this](const std::string& m) { seen.push_back(m); };
    }
};

std::vector<std::int16_t> Ramp(std::size_t n, int from = 0) {
    std::vector<std::int16_t> v(n);
    std::iota(v.begin(), v.end(), static_cast<std::int16_t>(from));
    return v;
}

} // namespace

TEST(ZvRawFile, MisuseIsReportedAndChangesNothing) {
    TempDir dir;
    Messages m;
    ZvRawFile f(m.sink());
    std::vector<std::int16_t> buf(10);

    EXPECT_FALSE(f.OpenFile());
    EXPECT_TRUE(m.seen.empty()) << "opening before Init is silent";

    EXPECT_FALSE(f.ReadFile(buf));
    EXPECT_FALSE(f.EndOfFile());
    EXPECT_EQ(f.LengthOfFile(), 0);
    ASSERT_EQ(m.seen.size(), 3u);
    EXPECT_EQ(m.seen[0], "ZvRawFile: Init function not called - no filename exists.");
    EXPECT_EQ(m.seen[1], "ZvRawFile: Init function not called - no file is open.");
    EXPECT_EQ(m.seen[2], "ZvRawFile: Init function not called - no filename exists.");

    m.seen.clear();
    const std::string path = dir.file("a.raw");
    testsupport::WriteBytes(path, std::vector<std::uint8_t>(100, 7));
    f.Init(1, path, false);
    f.Init(4, dir.file("other.raw"), false);
    ASSERT_EQ(m.seen.size(), 1u);
    EXPECT_EQ(m.seen[0], "ZvRawFile: Illegal open mode: 4");
    EXPECT_EQ(f.FileName(), path) << "an illegal mode leaves the object as it was";

    EXPECT_FALSE(f.WriteFile(buf, -1, 0));
    ASSERT_EQ(m.seen.size(), 2u);
    EXPECT_EQ(m.seen[1], "ZvRawFile: Illegal open mode for write operation: 1");
    EXPECT_EQ(testsupport::ReadBytes(path), std::vector<std::uint8_t>(100, 7));

    ZvRawFile w(m.sink());
    w.Init(2, dir.file("w.raw"), false);
    EXPECT_FALSE(w.ReadFile(buf));
    EXPECT_EQ(m.seen.back(), "ZvRawFile: Illegal open mode for read operation: 2");
}

TEST(ZvRawFile, ConsecutiveTransfersSeekOnce) {
    TempDir dir;
    ZvRawFile f;
    f.Init(3, dir.file("rec.zvw"), true);
    const auto a = Ramp(500), b = Ramp(500, 500);
    ASSERT_TRUE(f.WriteFile(a, -1, 3000));
    EXPECT_EQ(f.NoOfBytesWritten(), 1000);
    ASSERT_TRUE(f.WriteFile(b, -1, 3000 + 1000));
    EXPECT_EQ(f.SeekCount(), 1);
    EXPECT_EQ(f.Position(), 5000);
    ASSERT_TRUE(f.CloseFile());

    const auto bytes = testsupport::ReadBytes(dir.file("rec.zvw"));
    ASSERT_EQ(bytes.size(), 5000u);
    for (int i = 0; i < 1000; ++i) {
        const int v = bytes[3000 + 2 * i] | bytes[3001 + 2 * i] << 8;
        ASSERT_EQ(v, i) << "sample " << i;
    }
    EXPECT_EQ(bytes[0], 0) << "the gap before the first write reads as zeros";
}

TEST(ZvRawFile, ReadsWholeBufferShortReadsAndEndOfFile) {
    TempDir dir;
    const std::string path = dir.file("r.raw");
    std::vector<std::uint8_t> content(3000);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i);
    testsupport::WriteBytes(path, content);

    ZvRawFile f;
    f.Init(1, path, false);
    std::vector<std::int16_t> buf(1000, -1);
    ASSERT_TRUE(f.ReadFile(buf));
    EXPECT_EQ(f.NoOfBytesRead(), 2000) << "-1 reads the whole buffer";
    EXPECT_EQ(buf[1], 0x0302);
    EXPECT_FALSE(f.EndOfFile());

    // Across the end: only what exists arrives, the rest of the buffer keeps what it held.
    std::fill(buf.begin(), buf.end(), std::int16_t{-1});
    ASSERT_TRUE(f.ReadFile(buf));
    EXPECT_EQ(f.NoOfBytesRead(), 1000);
    EXPECT_EQ(buf[499], static_cast<std::int16_t>(content[2998] | content[2999] << 8));
    EXPECT_EQ(buf[500], -1);
    EXPECT_TRUE(f.EndOfFile());

    // At the end: success with nothing read.
    ASSERT_TRUE(f.ReadFile(buf));
    EXPECT_EQ(f.NoOfBytesRead(), 0);

    // End of file is judged against the size at open, even after the file has grown.
    ZvRawFile g;
    g.Init(3, path, false);
    ASSERT_TRUE(g.OpenFile());
    g.SeekFile(3000);
    EXPECT_TRUE(g.EndOfFile());
    ASSERT_TRUE(g.WriteFile(Ramp(10)));
    EXPECT_EQ(g.LengthOfFile(), 3020);
    EXPECT_TRUE(g.EndOfFile());

    // A count larger than the buffer is refused instead of overrunning it.
    EXPECT_FALSE(g.ReadFile(buf, 5000, 0));
}

TEST(ZvRawFile, LengthByNameIsOpenAndReopen) {
    TempDir dir;
    const std::string path = dir.file("Take1.zvw");
    testsupport::WriteBytes(path, std::vector<std::uint8_t>(1354));
    ZvRawFile f;
    f.Init(3, path, false);
    EXPECT_EQ(f.LengthOfFile(), 1354) << "measured by name while not open";
    EXPECT_FALSE(f.IsOpen());
    ASSERT_TRUE(f.OpenFile());
    EXPECT_TRUE(f.OpenFile()) << "already open";
    EXPECT_TRUE(f.IsOpen());
    EXPECT_TRUE(f.IsOpen("  " + dir.file("TAKE1.ZVW") + " "));
    EXPECT_FALSE(f.IsOpen(dir.file("take2.zvw")));
    EXPECT_TRUE(f.CloseFile());
    EXPECT_FALSE(f.CloseFile());
    EXPECT_FALSE(f.IsOpen(path));

    // A missing file in read mode fails quietly; so does a read-only file for writing.
    ZvRawFile missing;
    missing.Init(1, dir.file("none.zvw"), false);
    std::vector<std::int16_t> buf(4);
    EXPECT_FALSE(missing.ReadFile(buf));
    EXPECT_FALSE(missing.IsOpen());

    ::chmod(path.c_str(), 0444);
    ZvRawFile ro;
    ro.Init(3, path, false);
    EXPECT_FALSE(ro.WriteFile(buf, -1, 3000));
    EXPECT_EQ(ro.NoOfBytesWritten(), 0);
    EXPECT_EQ(testsupport::ReadBytes(path).size(), 1354u);
}
