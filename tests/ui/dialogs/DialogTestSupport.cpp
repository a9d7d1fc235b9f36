#include "DialogTestSupport.h"

#include <fstream>

namespace dialogtest {

void MakeRecording(const std::string& path, const RecordingSpec& spec) {
    ZvNullHost host;
    ZvWaveMultitrack engine(&host);
    engine.setRecordingFileName(path);
    engine.setNoOfTracks(spec.tracks);
    engine.setSampleRate(spec.rate);
    engine.setTitle(spec.title);
    engine.setAuthor(spec.author);
    engine.setProtectTab(spec.protect);
    ASSERT_TRUE(engine.CreateFile()) << path;
    if (spec.frames == 0) return; // an empty recording is its header alone
    std::ofstream out(path, std::ios::binary | std::ios::app);
    // The frames start at byte 3000; the header is shorter.
    const auto headerEnd = static_cast<std::streamoff>(out.tellp());
    out.write(std::string(static_cast<std::size_t>(3000 - headerEnd), '\0').data(),
              3000 - headerEnd);
    std::vector<char> bytes;
    bytes.reserve(static_cast<std::size_t>(spec.frames * spec.tracks * 2));
    for (std::int64_t f = 1; f <= spec.frames; ++f) {
        for (int t = 1; t <= spec.tracks; ++t) {
            const auto v =
                static_cast<std::uint16_t>(spec.sample ? spec.sample(f, t) : TestSample(f, t));
            bytes.push_back(static_cast<char>(v & 0xff));
            bytes.push_back(static_cast<char>(v >> 8));
        }
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
}

} // namespace dialogtest
