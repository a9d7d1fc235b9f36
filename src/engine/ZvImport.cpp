/*
 * Copies an audio file into one or two tracks of a recording, block by block. Requests are checked
 * and the reader and converter opened before the engine's pass begins, so a refusal up to there
 * leaves the recording alone. Sound then flows from the reader, through averaging or rate
 * conversion where needed, into a queue of pending frames. Each block is read from the recording,
 * has the target tracks replaced and goes back through the engine's write step. The pass is ended
 * on both the finished and the stopped path, after its outcome has been put into words.
 */
#include "engine/ZvImport.h"

#include "engine/ZvPass.h"
#include "engine/ZvRateConverter.h"
#include "engine/ZvWaveMultitrack.h"
#include "storage/ZvSoundFileReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Frames of one block written: a few hundred kilobytes, so a kill loses at most that much of an
// import and progress moves several times a second.
constexpr int kBlockFrames = 32768;
constexpr std::int64_t kReadFrames = 16384;

// Full scale is lopsided in 16 bits: -1.0 becomes -32768, while 1.0 would be 32768 and is clamped
// to 32767 instead of wrapping negative.
std::int16_t Sample16(double v) {
    return static_cast<std::int16_t>(std::clamp(std::nearbyint(v * 32768.0), -32768.0, 32767.0));
}

std::string SecondsAndFrames(std::int64_t frames, int rate) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f s (%lld frames)", static_cast<double>(frames) / rate,
                  static_cast<long long>(frames));
    return text;
}

} // namespace

ZvImportResult ImportAudioFile(ZvWaveMultitrack& e, const ZvImportRequest& r,
                               const ZvImportProgress& progress) {
    ZvImportResult res;
    const std::string& audio = r.AudioPath;
    const auto refuse = [&](const std::string& why) {
        res.Message = "Cannot import " + audio + ": " + why + " Nothing was written.";
        return res;
    };
    const int tracks = r.SecondTrack ? 2 : 1;
    const std::string into = (tracks == 2 ? "tracks " + std::to_string(r.FirstTrack) + "," +
                                                std::to_string(r.SecondTrack)
                                          : "track " + std::to_string(r.FirstTrack));
    if (e.ProtectTab())
        return refuse("the recording (" + e.RecordingFileName() +
                      ") is write protected, so nothing can be recorded on it.");
    for (int t : {r.FirstTrack, r.SecondTrack}) {
        if (t == r.SecondTrack && tracks == 1) continue;
        if (t < 1 || t > e.NoOfTracks())
            return refuse("track " + std::to_string(t) + " is not a track of the recording, which has " +
                          std::to_string(e.NoOfTracks()) + ".");
    }
    if (tracks == 2 && r.FirstTrack == r.SecondTrack)
        return refuse("track " + std::to_string(r.FirstTrack) + " is named twice.");
    if (r.StartFrame < 1) return refuse("the start frame must be 1 or later.");

    ZvSoundFileReader in;
    if (!in.Open(audio)) return refuse("it cannot be read: " + in.Error() + ".");
    const int fileChannels = in.Channels();
    if (fileChannels < 1 || fileChannels > 2)
        return refuse("it has " + std::to_string(fileChannels) +
                      " channels; only mono and stereo files can be imported.");
    if (in.SampleRate() <= 0 || in.Frames() <= 0) return refuse("it holds no sound.");
    const int rate = e.SampleRate();
    // Stereo into one track is averaged first: half the work for the rate converter.
    const int channels = fileChannels == 2 && tracks == 2 ? 2 : 1;
    const bool convert = in.SampleRate() != rate;
    // Rounded up so that a partial last frame counts: 1000 frames from 44100 to 48000 Hz give
    // 1088.4, hence 1089. With conversion this is a forecast for the size check and progress; the
    // loop writes what the converter delivers.
    const auto total = static_cast<std::int64_t>(
        convert ? std::ceil(static_cast<double>(in.Frames()) * rate / in.SampleRate())
                : static_cast<double>(in.Frames()));
    const int frameSize = e.FrameSize();
    const std::int64_t frameBytes = 2LL * frameSize;
    const std::int64_t header = e.WaveFileHeaderLength();
    if (header + (r.StartFrame - 1 + total) * frameBytes > kMaxRecordingFileBytes)
        return refuse("the recording would pass the largest size a recording can have (2 GB).");
    ZvRateConverter converter;
    if (convert && !converter.Open(in.SampleRate(), rate, channels))
        return refuse(converter.Error() + ".");

    // One logical buffer makes up the single block, since no sound device takes part; the device
    // and mix sizes stay 0.
    ZvBufferQuantities q;
    q.PhysicalBufferCount = 1;
    q.BuffersPerBlock = 1;
    q.FramesPerBuffer = kBlockFrames;
    q.FramesPerBlock = kBlockFrames;
    q.BufferWords = frameSize * kBlockFrames;
    // The other tracks are written back as they were: the take is that of the tracks imported
    // into, and its undo journal keeps only theirs.
    const std::uint32_t takeTracks =
        (1u << (r.FirstTrack - 1)) | (tracks == 2 ? 1u << (r.SecondTrack - 1) : 0u);
    e.BeginPass(q, ZvRawFile::ModeReadWrite, takeTracks);
    ZvPass& p = *e.Pass();
    if (!p.RawFile.IsOpen()) {
        // The reason is fetched while the pass still exists, then the pass is ended before
        // returning.
        const std::string why = e.PassStartProblem();
        e.EndPass();
        return refuse(why);
    }
    const std::int64_t lengthBefore = p.RawFile.LengthOfFile();
    p.Logical[0].Block = 1;
    PhysicalBuffer& pb = p.Physical[0];

    std::int64_t written = 0;
    std::vector<double> pending; // converted frames of `channels`, not yet written
    // Sized by the file's channels, not by `channels`, because stereo arrives interleaved even
    // when it is about to be averaged.
    std::vector<double> read(static_cast<std::size_t>(kReadFrames * fileChannels));
    std::string stop; // why the import ended before its end
    bool cancelled = false;
    // Writes the first `count` pending frames as one block.
    const auto writeBlock = [&](int count) {
        // Frames count from 1, so frame 1 lies right at the header's end. With four tracks and a
        // start at 1, the second block begins at frame 32769, which is 262144 bytes past the
        // header.
        const std::int64_t frame = r.StartFrame + written;
        pb.FilePos = header + (frame - 1) * frameBytes;
        pb.FirstFrame = static_cast<std::int32_t>(frame);
        const std::int64_t bytes = count * frameBytes;
        // Checked again for each block, as converted sound may run longer than the forecast.
        if (pb.FilePos + bytes > kMaxRecordingFileBytes) {
            p.SizeLimitReached = true;
            return false;
        }
        // What the block holds now: the other tracks keep it; past the end they are silent.
        if (!p.RawFile.ReadFile(pb.Samples, bytes, pb.FilePos)) {
            p.FileError = p.RawFile.LastError();
            p.FileErrorOnRead = true;
            return false;
        }
        // A read that reaches the recording's end comes back short. The byte count is halved to
        // get 16-bit words, so 100 bytes read means zeroing from index 50, and no samples of the
        // previous block are carried over.
        std::fill(pb.Samples.begin() + p.RawFile.NoOfBytesRead() / 2, pb.Samples.end(),
                  std::int16_t{0});
        for (int i = 0; i < count; ++i) {
            std::int16_t* f = pb.Samples.data() + static_cast<std::ptrdiff_t>(i) * frameSize;
            const double* s = pending.data() + static_cast<std::ptrdiff_t>(i) * channels;
            f[r.FirstTrack - 1] = Sample16(s[0]);
            // Picks the right channel of stereo, or index 0 again for mono, so both tracks get the
            // same sound.
            if (tracks == 2) f[r.SecondTrack - 1] = Sample16(s[channels - 1]);
        }
        pb.ValidFrames = count;
        if (!e.WriteBlockOf(1)) return false;
        // Counted and removed from the queue only after the write succeeded, so `written` gives
        // the next block's place.
        written += count;
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count) * channels);
        // The block is already in the file when the caller is asked, so cancelling keeps it. The
        // maximum keeps the reported total from falling below the frames done.
        if (progress && !progress(written, std::max(total, written))) {
            cancelled = true;
            return false;
        }
        return true;
    };

    bool going = true;
    // A read of zero frames does not leave the loop at once: that last round still drains the
    // converter and writes the remainder. A read or conversion error breaks out instead, leaving
    // pending frames unwritten.
    for (bool end = false; going && !end;) {
        const std::int64_t n = in.ReadFrames(read.data(), kReadFrames);
        if (n < 0) {
            stop = audio + " could not be read: " + in.Error() + ".";
            break;
        }
        end = n == 0;
        const double* chunk = read.data();
        if (fileChannels == 2 && channels == 1) {
            // Averaging in place works because the write index never passes the read index: frame
            // 1 reads samples 2 and 3 and stores into 1.
            for (std::int64_t i = 0; i < n; ++i) read[i] = (read[2 * i] + read[2 * i + 1]) / 2.0;
        }
        if (convert) {
            // At the end a null chunk of zero frames is passed, so that the converter can give up
            // what it still holds.
            if (!converter.Process(end ? nullptr : chunk, static_cast<std::size_t>(n), pending)) {
                stop = converter.Error() + ".";
                break;
            }
        } else {
            pending.insert(pending.end(), chunk, chunk + n * channels);
        }
        const auto ready = [&] { return static_cast<std::int64_t>(pending.size()) / channels; };
        // Until the end only full blocks are written; then even one frame will do. An unconverted
        // file of 40000 frames goes out as 32768 and 7232.
        while (going && ready() >= (end ? 1 : kBlockFrames))
            going = writeBlock(static_cast<int>(std::min<std::int64_t>(ready(), kBlockFrames)));
    }
    in.Close();

    const bool failed = e.PassFailed() || !stop.empty() || cancelled || !going;
    p.RawFile.CloseFile();
    res.Frames = e.FramesKept;
    const std::string what = SecondsAndFrames(res.Frames, rate) + " of " + audio + " into " + into +
                             " from frame " + std::to_string(r.StartFrame);
    if (!failed) {
        res.Ok = true;
        res.Message = "Imported " + what + ".";
        // The end of the imported range, which is the recording's new length only when it passes
        // the old one: 1000 frames from frame 101 end at 1100.
        const std::int64_t length = (header + (r.StartFrame - 1 + written) * frameBytes);
        if (length > lengthBefore)
            res.Message += " The recording now holds " +
                           std::to_string((length - header) / frameBytes) + " frames.";
    } else {
        // The engine's own account of a failure comes first, then a reader or converter error,
        // then cancelling.
        std::string why = e.PassProblemText("Import", true);
        if (why.empty() && !stop.empty()) why = "Import stopped: " + stop;
        if (why.empty() && cancelled) why = "Import stopped before its end.";
        res.Message = why + (res.Frames > 0 ? " Imported " + what + "; the rest was not."
                                            : " Nothing was imported.");
    }
    // `p` and `pb` refer into the engine's pass, so their last use must come before this.
    e.EndPass();
    return res;
}
