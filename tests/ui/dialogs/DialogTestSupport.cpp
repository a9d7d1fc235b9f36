#include "DialogTestSupport.h"

#include <fstream>

namespace dialogtest {

void MakeRecording(const std::string& path, const RecordingRecipe& recipe) {
    ZvNullHost host;
    ZvWaveMultitrack engine(&host);
    engine.setRecordingFileName(path);
    engine.setNoOfTracks(recipe.tracks);
    engine.setSampleRate(recipe.rate);
    engine.setTitle(recipe.title);
    engine.setAuthor(recipe.author);
    engine.setProtectTab(recipe.protect);
    ASSERT_TRUE(engine.CreateFile()) << path;
    if (recipe.frames == 0) return; // an empty recording is its header alone
    std::ofstream out(path, std::ios::binary | std::ios::app);
    // The frames start at byte 3000; the header is shorter.
    const auto headerEnd = static_cast<std::streamoff>(out.tellp());
    out.write(std::string(static_cast<std::size_t>(3000 - headerEnd), '\0').data(),
              3000 - headerEnd);
    std::vector<char> bytes;
    bytes.reserve(static_cast<std::size_t>(recipe.frames * recipe.tracks * 2));
    for (std::int64_t f = 1; f <= recipe.frames; ++f) {
        for (int t = 1; t <= recipe.tracks; ++t) {
            const auto v =
                static_cast<std::uint16_t>(recipe.sample ? recipe.sample(f, t) : TestSample(f, t));
            bytes.push_back(static_cast<char>(v & 0xff));
            bytes.push_back(static_cast<char>(v >> 8));
        }
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
}

} // namespace dialogtest
