#pragma once

// Bringing an audio file into tracks of a recording: a backing track, a click. The file is read
// through libsndfile (WAV, FLAC, Ogg, AIFF...), its rate converted to the recording's in high
// quality when they differ, stereo averaged into one track or spread over two (mono goes into
// both), each sample rounded and saturated to 16 bits. It goes into the tracks from the start
// frame on, every other track keeping its samples; past the recording's end the recording grows
// and the other tracks are silent there. The recording's header is never changed.
//
// It is written block by block at the blocks' frame offsets through the same write step as the
// passes, holding the recording as a writer: whatever stops it (a kill included) leaves a
// recording that loads, with whole blocks imported.

#include <cstdint>
#include <functional>
#include <string>

class ZvWaveMultitrack;

struct ZvImportRequest {
    std::string AudioPath;
    int FirstTrack = 1;
    int SecondTrack = 0; // 0: one track
    std::int64_t StartFrame = 1;
};

struct ZvImportResult {
    bool Ok = false; // all of the audio is in the recording
    // Frames of the recording written from StartFrame on (all of them, or whole blocks).
    std::int64_t Frames = 0;
    // What was imported, or why not and what was kept: sentences for the user.
    std::string Message;
};

// Called after each block: frames written so far, of about `total`. Answering false stops the
// import (what was written stays).
using ZvImportProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

// Imports into the recording the engine has loaded (its header as last read). A protected
// recording, a track outside it, an audio file that cannot be read, one of more than two
// channels and an import that would pass the format's 2 GB are refused with their reason and
// nothing written.
ZvImportResult ImportAudioFile(ZvWaveMultitrack& recording, const ZvImportRequest& request,
                               const ZvImportProgress& progress = {});
