/*
 * Makes recordings to order for the dialog tests: the engine writes the header from the recipe,
 * then the samples follow, frame by frame with the tracks side by side.
 */
#include "DialogTestSupport.h"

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
    // A failed assertion leaves only this function; the calling test runs on without its
    // recording.
    ASSERT_TRUE(engine.CreateFile()) << path;
    if (recipe.frames == 0) return; // an empty recording is its header alone
    std::vector<std::int16_t> samples;
    // Reserved up front: 100 frames of 4 tracks need 400 samples.
    samples.reserve(static_cast<std::size_t>(recipe.frames * recipe.tracks));
    for (std::int64_t f = 1; f <= recipe.frames; ++f)
        for (int t = 1; t <= recipe.tracks; ++t)
            samples.push_back(recipe.sample ? recipe.sample(f, t) : TestSample(f, t));
    testsupport::WriteFrames(path, samples);
}

} // namespace dialogtest
