#pragma once

// One open recording: its shape, per-track mixer settings, positions and the header it last
// read or wrote; and, while a pass runs, everything the pass holds. Single-threaded: only the
// user-interface thread calls it.

#include "audio/ZvWaveAudio.h"
#include "engine/ZvDisplays.h"
#include "engine/ZvHost.h"
#include "engine/ZvLoudness.h"
#include "engine/ZvRoundTrip.h"
#include "engine/ZvTakeUndo.h"
#include "storage/WaveFileHeader.h"
#include "storage/ZvMixdownFile.h"
#include "storage/ZvWriterLock.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class ZvRawFile;
struct ZvBufferQuantities;
struct ZvPass;

// What the devices of the last pass lost, and whether one of them stopped finishing buffers.
struct ZvPassDevices {
    zvaudio::ZvWaveDropouts Input;  // input that found no buffer queued
    zvaudio::ZvWaveDropouts Output; // output due while none was queued
    // Overdub: input the device delivered while the pass had no logical buffer read for it
    // (reading the recording fell behind); it is dropped.
    zvaudio::ZvWaveDropouts Unplaced;
    int SampleRate = 0;        // of the frames counted
    std::string StalledDevice; // the name of the device that stalled; empty when none did
    bool StalledInput = false; // it was the input device
    double StallSeconds = 0.0; // how long it had finished nothing
    bool Lost() const {
        return Input.count > 0 || Output.count > 0 || Unplaced.count > 0 ||
               Input.serverCycles > 0 || Output.serverCycles > 0;
    }
};

// What the device check found; the program keeps these for the whole run.
struct ZvDeviceCheckResults {
    bool InputUsable = false;
    bool OutputUsable = false;
    bool FullDuplexUsable = false;
    int SampleRate = 0;      // the rate the devices were tried at
    bool ServerRate = false; // it is the one rate a device runs at (a sound server's)
};

class ZvWaveMultitrack {
public:
    static constexpr int kMaxTracks = kHeaderTracks;

    explicit ZvWaveMultitrack(ZvHost* host = nullptr);
    ~ZvWaveMultitrack();
    ZvWaveMultitrack(const ZvWaveMultitrack&) = delete;
    ZvWaveMultitrack& operator=(const ZvWaveMultitrack&) = delete;

    ZvHost& Host() const { return *host_; }

    // Public state the window reads and writes directly.
    ZvMeterCollection* oChannelMeter = nullptr;
    bool PlaybackMeters = false;
    ZvProgressDisplay* oProgress = nullptr;
    ZvCaptionDisplay* oTimeProgress = nullptr;
    bool Stopped = true;
    bool Interrupted = false;
    bool Recording = false;
    bool RecDeviceFree = true;
    bool Rendering = false;
    bool Playing = false;
    bool PlayDeviceFree = true;
    std::int32_t waveCodec = 0;
    std::int64_t TotalBytesWritten = 0;
    std::int64_t TotalBytesRead = 0;
    // Frames the last pass that wrote the recording put there and that are still in it when
    // the pass ends: whole blocks that reached the file, less whatever another program took
    // away meanwhile. 0 for a pass that writes nothing.
    std::int64_t FramesKept = 0;
    // Frames of the recording the last playback or overdub pass has played: the output device
    // has finished them (silence past the recording's end or stop position not counted).
    std::int64_t FramesPlayed = 0;
    // The last mixdown: whether it made (or emptied) its output at all, and the frames of the
    // mix that reached it, whole frames only, however it ended.
    bool MixdownTargetMade = false;
    std::int64_t FramesMixed = 0;
    // The user has agreed that the next mixdown replaces a file that looks like a recording
    // (LooksLikeRecording in storage/ZvMixdownFile.h); without it such a file is refused. Each
    // mixdown clears it.
    bool MixdownMayReplaceLookalike = false;
    // The loudness of what the last mixdown wrote (Measured false when it wrote nothing).
    ZvLoudness MixdownLoudness;

    // Scalar properties.
    int BlockSize() const { return blockSize_; }
    void setBlockSize(int v) { blockSize_ = (v >= 1 && v <= 8) ? v : 1; }
    int NoOfBuffers() const { return noOfBuffers_; }
    void setNoOfBuffers(int v) { noOfBuffers_ = v; }
    int NoOfTracks() const { return noOfTracks_; }
    void setNoOfTracks(int v) { noOfTracks_ = v; }
    int SampleRate() const { return sampleRate_; }
    void setSampleRate(int v) { sampleRate_ = IsAllowedSampleRate(v) ? v : 32000; }
    int WaveFileHeaderLength() const { return waveFileHeaderLength_; }
    void setWaveFileHeaderLength(int v) { waveFileHeaderLength_ = v; }
    const std::string& RecordingFileName() const { return recordingFileName_; }
    void setRecordingFileName(const std::string& v) { recordingFileName_ = v; }
    bool FastMeters() const { return fastMeters_; }
    void setFastMeters(bool v) { fastMeters_ = v; }
    float TimeSlice() const { return timeSlice_; }
    void setTimeSlice(float v) { timeSlice_ = v; }
    bool ProtectTab() const { return protectTab_; }
    void setProtectTab(bool v) { protectTab_ = v; }
    int StartFrame() const { return startFrame_ == 0 ? 1 : startFrame_; }
    void setStartFrame(int v) { startFrame_ = v; }
    int EndFrame() const { return endFrame_ == 0 ? 1 : endFrame_; }
    void setEndFrame(int v) { endFrame_ = v; }
    const std::string& Title() const { return title_; }
    void setTitle(const std::string& v) { title_ = v; }
    int FrameSize() const { return frameSize_; }
    void setFrameSize(int v) { frameSize_ = v; }
    bool PositioningOn() const { return positioningOn_; }
    void setPositioningOn(bool v) { positioningOn_ = v; }
    int WaveInDeviceId() const { return waveInDeviceId_; }
    void setWaveInDeviceId(int v) { waveInDeviceId_ = v; }
    int WaveOutDeviceId() const { return waveOutDeviceId_; }
    void setWaveOutDeviceId(int v) { waveOutDeviceId_ = v; }
    const std::string& Author() const { return author_; }
    void setAuthor(const std::string& v) { author_ = v; }
    int PlaybackMode() const { return playbackMode_; }
    void setPlaybackMode(int v) { playbackMode_ = v; }
    int RecordMode() const { return recordMode_; }
    void setRecordMode(int v) { recordMode_ = v; }
    double DateCreated() const { return dateCreated_; }
    void setDateCreated(double v) { dateCreated_ = v; }
    bool WindowsFileBuffering() const { return windowsFileBuffering_; }
    void setWindowsFileBuffering(bool v) { windowsFileBuffering_ = v; }
    // How many frames after the output plays a frame the input hears it (the devices' round
    // trip, as measured): an overdub puts what it records that much earlier, so a part played in
    // time with the other tracks lands in time. 0 (not measured) changes nothing.
    int RoundTripFrames() const { return roundTripFrames_; }
    void setRoundTripFrames(int v) { roundTripFrames_ = v > 0 ? v : 0; }

    // Per-track state, tracks 1 to 64. Out-of-range track numbers read 0 and write nothing.
    int TrackPlaybackPan(int pTrackNo) const;
    void setTrackPlaybackPan(int pTrackNo, int pPan);
    int TrackPlaybackVolume(int pTrackNo) const;
    void setTrackPlaybackVolume(int pTrackNo, int pVolume);
    bool TrackRecordSetting(int pTrackNo) const;
    void setTrackRecordSetting(int pTrackNo, bool v);
    bool TrackPlaybackSetting(int pTrackNo) const;
    void setTrackPlaybackSetting(int pTrackNo, bool v);
    std::int16_t TrackLeftAdjust(int pTrackNo) const;
    void setTrackLeftAdjust(int pTrackNo, std::int16_t v);
    std::int16_t TrackRightAdjust(int pTrackNo) const;
    void setTrackRightAdjust(int pTrackNo, std::int16_t v);
    std::int16_t TrackMonoAdjust(int pTrackNo) const;
    // -1 when the track is mixed by the library, 0 when not (a track being recorded is not).
    std::int32_t LibraryPlayFlag(int pTrackNo) const;

    // The record-track pair, recomputed by Update.
    int FirstRecordTrack() const { return firstRecordTrack_; }
    int SecondRecordTrack() const { return secondRecordTrack_; }
    int RecordTrackCount() const { return recordTrackCount_; }

    // Positions, frame numbers from 1.
    std::int64_t NextFrame() const { return nextFrame_; }
    std::int64_t PositionStartFrame() const { return positionStartFrame_; }
    std::int64_t PositionStopFrame() const { return positionStopFrame_; }
    // Frame-exact positioning (the command line's --start and --stop); never before frame 1.
    void setPositionStartFrame(std::int64_t frame);
    void setPositionStopFrame(std::int64_t frame);

    // Buffer quantities left by the most recent pass; they reach the file header.
    int BufferWords() const { return bufferWords_; }
    int DeviceBufferBytes() const { return deviceBufferBytes_; }

    void Setup();
    void Update();
    void AdjustDllArrays(int pTrackNo);
    void ChangePosition(int pPercentPos, int pPercentMax);
    void ChangePositionStop(int pPercentPos, int pPercentMax);

    float ConvFramesToSecs(std::int64_t pFrames) const;
    std::string ConvFramesToMinsSecsTenths(std::int64_t pFrames) const;
    float ConvSecsToMins(float pSecs) const;
    static std::string FormatMinsSecs(std::int64_t seconds);

    // The recording file's header (see storage/WaveFileHeader.h for the layout).
    bool ValidateHeader(int& noOfTracks);
    // Why the last ValidateHeader refused the file.
    const HeaderCheck& LastHeaderCheck() const { return lastHeaderCheck_; }
    // Reads the header from the open file given, or opens the file by name. Throws
    // std::system_error when the file cannot be read; check it with ValidateHeader first.
    bool LoadWaveFileHeader(std::FILE* file = nullptr);
    // Makes the recording file anew: its header alone, from the engine's settings. An existing
    // file of that name is replaced, as an erase replaces it: only once the new one is complete,
    // so one that cannot be made leaves the old one whole. False, with FileProblem() saying why.
    bool CreateFile();
    // Erases the recording: an empty one with the same name, shape, title, author, track
    // settings and protection takes its place. It is made under a temporary name beside the old
    // file and replaces it only when complete, so a recording that cannot be erased (protected,
    // in use by another program, a full disk, a folder that cannot be written) stays as it was.
    // False, with FileProblem() saying why.
    bool EraseFile();
    // The sentence naming the file and the reason the last CreateFile or EraseFile failed.
    const std::string& FileProblem() const { return fileProblem_; }
    bool UpdateWaveFileHeader();
    // The next failed header write is told even when one was told already: a change the user
    // asked for on its own (the protect tab) must never fail in silence.
    void TellNextHeaderFailure() { headerFailureTold_ = false; }
    // Reads the protection the file holds now (another program may have changed it) into
    // ProtectTab, and answers it. A file that cannot be read leaves ProtectTab as it was.
    bool ReadProtection();
    bool HeaderUpdatePending() const { return headerUpdatePending_; }
    bool NewFile() const;
    // Frames in the file as a real number (negative for a file holding only its header).
    // Throws std::system_error when the file cannot be measured.
    double FileSizeInSamples();
    const WaveFileHeader& HeaderRecord() const { return header_; }
    const WaveFileSignature& Signature() const { return signature_; }

    // A pass calls this once it has set Stopped: a header change asked for meanwhile is made now.
    void FinishPendingHeaderUpdate();

    // One writer per recording (storage/ZvWriterLock.h). A pass that writes the recording and
    // every header change hold it for this engine while they write; a caller may hold it
    // around more (the command line's set reads, changes and writes the header under one
    // hold). Holds nest. A refused hold says why in WritingRefusal(), to follow the file's name.
    bool HoldForWriting();
    void ReleaseWriting();
    bool HoldsForWriting() const { return writerHolds_ > 0; }
    const std::string& WritingRefusal() const { return writingRefusal_; }

    // The buffer steps the passes are made of (see ZvWaveMultitrackBuffers.cpp). They work on
    // the pass made by BeginPass and return false when the pass should end. rawFileMode 0
    // opens no file (the device check).
    // A pass that cannot start (its buffer settings, the recording's shape, a recording that
    // cannot be opened or is in use) opens no file: PassStartProblem() then says why.
    void BeginPass(int deviceChannels, int rawFileMode);
    // The same with quantities of the pass's own (the mixdown's fixed block). takeTracks: the
    // tracks a writing pass changes (bit t-1 for track t) when they are not its record tracks
    // (an import), as its undo journal keeps them and names the take.
    void BeginPass(const ZvBufferQuantities& q, int rawFileMode, std::uint32_t takeTracks = 0);
    void EndPass();
    // Why the pass made by BeginPass cannot run, as the end of a sentence ("Cannot record: ...").
    std::string PassStartProblem() const;
    // Why the chosen input and/or output cannot take the recording's rate (a device that runs
    // at one rate only, a sound server's, at another), as the end of a sentence; "" when they
    // can.
    std::string DeviceRateProblem(bool input, bool output) const;
    // The end of a pass's dealings with its file: a pass that wrote looks at the file once
    // more and counts FramesKept. True when the pass ended for a reason that makes it a
    // failure (a file or library failure, the size limit, the file changed under it);
    // ShowPassProblem says which.
    bool PassFailed();
    // Why the pass ended early, in one message (see ShowPassProblem), or "".
    std::string PassProblemText(const std::string& passName, bool writes);
    ZvPass* Pass() const { return pass_.get(); }
    bool ReadBlock(int n);
    bool ClaimRecordBuffer(int n);
    // Writes logical buffer n's block back when n is the last of its block.
    bool WriteBlock(int n);
    // Writes n's block back now (the block a pass ended inside), up to its ValidFrames.
    bool WriteBlockOf(int n);
    void ShowProgress();
    // The progress bar at the start of a pass: its maximum the frames of the recording, its
    // value 0.
    void StartProgress();
    void SetProgressMax(int& pProgressValue);
    void ShowTime(int seconds);
    void ClearMeters();
    void StepDisplay(ZvProgressDisplay* display);
    int PositionSeconds() const { return positionSeconds_; }
    bool StopReached() const { return stopReached_; }
    // The input copy step: an input buffer into the record tracks of logical buffer n. An
    // overdub with a round trip drops that many frames from the start of its input and puts
    // every later frame that much earlier, so a buffer's input may straddle two logical
    // buffers: `filled` says whether n now holds all of its input (the rest waits for the next).
    bool CopyInputToTracks(int n, const zvaudio::ZvWaveHeader& header, bool& filled);

    // Waits until the flags word shows the awaited bits (or is 0, or exactly "prepared"),
    // yielding meanwhile. Gives up when the window's clock has ticked more than 5 times, or
    // after a steady-clock limit that holds also before the window's clock runs.
    bool WaitForCallBack(const std::atomic<std::uint32_t>& CallBackBit, std::uint32_t cbFlag);
    bool WaitForCallBackOld(const std::atomic<std::uint32_t>& CallBackBit, std::uint32_t cbFlag);
    // Lets window events run, then sleeps until a device buffer changes or a few milliseconds pass.
    void YieldToWindowSystem();
    // The yield of a pass's loop: window events run, then a sleep as above only when none of the
    // pass's device queues has a finished buffer and `more` does not say there is other work.
    // So a pass that falls behind catches up at once, and one with nothing to do costs nothing.
    void PassYield(bool more = false);
    // True when a device the pass watches has stalled; LastPassDevices names it.
    bool DeviceStalled();
    // Notes what the pass's open devices have lost so far in LastPassDevices.
    void ReadDropouts();
    // What the last pass's devices lost ("Recording: 0.35 s of input were lost in 3 dropouts.
    // ..."), or "" when nothing was; and what a stalled device did, or "".
    std::string DropoutText(const std::string& passName) const;
    std::string StallText(const std::string& passName) const;
    const ZvPassDevices& LastPassDevices() const { return passDevices_; }

    // True when rc is 0; otherwise shows what failed (the loud form) and answers false.
    bool AudioErrorHandler(int rc, const std::string& fcnName);
    bool AudioErrorHandlerQuiet(int rc, const std::string& fcnName);
    static std::string AudioErrorText(int rc, const std::string& fcnName);

    // Tries the chosen input, output and both at once; always answers 0.
    int CheckFullDuplex(ZvProgressDisplay* pDisplay, ZvDeviceCheckResults& results);

    // Why a pass that plays or mixes the recording from its start (the start position when
    // positioning is on) would find nothing: the file holds no sound, or none from the start
    // on. The beginning of a sentence that names the file ("the recording file (...) holds no
    // sound"), to which the caller adds what the sound was for; empty when there is sound.
    std::string NoSoundToPlay();
    // The tracks a recording pass over frames [firstFrame, firstFrame + frames) would silence:
    // those it does not record that hold a sample other than 0 there (a recording writes whole
    // frames). Empty when none do. Throws std::system_error when the file cannot be read.
    std::vector<int> TracksARecordingWouldSilence(std::int64_t firstFrame, std::int64_t frames);
    // The last take (see ZvWaveMultitrackUndo.cpp): what can be undone or redone, and undoing
    // or redoing it. Both hold the recording for writing, refuse a protected recording and a
    // running pass, and load the header again afterwards.
    ZvLastTake LastTake();
    ZvUndoResult UndoLastTake();
    ZvUndoResult RedoLastTake();
    // Every pass that writes the recording keeps the undo journal of its take; off only to
    // measure what the journal costs.
    bool KeepUndoJournal = true;

    // Records from the input device into the record tracks until Recording is cleared.
    bool RecordWave();

    // Plays the tracks selected for playback, mixed by PlaybackMode, from the start (or the
    // start position) to the recording's end (or just before the stop position), then lets
    // what is queued at the device play out; or until Playing is cleared, which ends it at once.
    // True after a normal end; false after a device error, a file or library failure or a
    // stalled device (each told through the host).
    bool PlayWave();
    // Records the input into the record tracks while the other selected tracks play, both
    // devices in the format of RecordMode: each block is read, played, given its input and
    // written back where it was read. At the recording's end or the stop position, once every
    // buffer read has its input, the input stops and what was read plays out; STOP keeps the
    // blocks whose input is complete. Only frames that were read and lie before the stop
    // position are written, so an overdub never changes the recording's length.
    bool EditWave();
    // Mixes logical buffer n into the device buffer through the mix buffer, in the channels of
    // the pass's device format: the step playback and overdub share. With meters (stereo only)
    // it fills the buffer's peaks. False when the mixing library is missing or refuses.
    bool MixPlaybackBuffer(int n, zvaudio::ZvWaveHeader& device, const std::int32_t* playFlags,
                           bool metersOn);

    // Plays the round trip's test signal (ZvRoundTrip.h) on the output while the input records,
    // both devices in stereo (mono when one has a single channel) at SampleRate, with the
    // buffer settings given,
    // started as an overdub starts them, and finds how many frames later the input heard it.
    // Clearing Playing stops it. A device that fails or stalls, or sound lost on the way, is
    // told through the host as a pass's would be; the outcome says what was found.
    ZvRoundTrip MeasureRoundTrip();

    // Mixes the tracks selected for playback into a new file of headerless 16-bit samples, mono
    // or stereo by PlaybackMode, block by block until the recording's last frame (or the stop
    // position), or until Playing is cleared (then Interrupted is set). False, with the reason
    // shown, when the output could not be created or written, the recording could not be read or
    // the mixing library failed; what was written before stays in the output.
    bool MixWave(const std::string& pMixfileName);
    // The same into a WAV file (16-bit PCM at the recording's rate), or a FLAC file when the
    // name ends in ".flac".
    bool MixWaveToRIFF(const std::string& pMixfileName);
    // Why a mixdown with the present settings would have nothing to mix, as the sentence to show
    // ("No tracks have been selected for playback!"); empty when it can run. A mixdown refuses
    // with it before its file is created.
    std::string MixdownRefusal() const;

    // Mixes the frames of logical buffer n into the pass's mix buffer through the mixing
    // library: one sample a frame when channels is 1 (mono adjusts), a left and right pair when
    // it is 2 (left and right adjusts), with playFlags (tracks 1..64, -1 mixed) choosing the
    // tracks. With meters (stereo only) it also fills the buffer's peaks, measured over the
    // tracks selected for playback. The one mixing step of every pass that plays or mixes down.
    // False when the library is missing or refuses the call.
    bool MergeTracks(int n, const std::int32_t* playFlags, int channels, bool meters);
    // Mixes one block of a mixdown (no peaks), with the channels of PlaybackMode.
    bool MixMixdownBuffer(int n, const std::int32_t* playFlags);

protected:
    // One step of a pass's loop: it did nothing, did something (the cycle goes on at once), or
    // ends the loop, quietly or for a device error.
    enum class StepResult { Idle, Worked, End, DeviceError };
    // How the loop ended: the pass's flag was cleared (STOP), everything was done, a step ended
    // it, a device call failed, a device stalled.
    enum class LoopEnd { Stopped, Finished, Ended, DeviceError, Stalled };
    // What a pass does between yields, in the order the loop runs it; a step left empty is
    // passed over.
    struct PassSteps {
        std::function<StepResult()> Ahead;         // read or claim the next logical buffer
        std::function<StepResult()> Feed;          // mix one into an output buffer and write it
        std::function<StepResult()> CollectOutput; // take back a finished output buffer
        std::function<void()> Display;             // progress and time
        std::function<StepResult()> CollectInput;  // store a finished input buffer, hand one back
        std::function<bool()> Running;             // the flag STOP clears
        std::function<bool()> Finished;            // nothing is left to do
    };
    // The loop of every pass that uses a device.
    LoopEnd RunPassLoop(const PassSteps& steps);
    // The steps the passes share.
    bool ReadAheadFree(int n) const;
    StepResult ReadAhead(bool showTime);
    StepResult FeedOutput(const std::int32_t* playFlags);
    StepResult CollectFinishedOutput(bool freeLogical);
    StepResult StoreInput();
    // Everything read has gone to the device and the device has played it.
    bool OutputDrained() const;
    // Starts both devices of a pass that plays and records: the input starts while the output
    // waits, paused, with the buffer `feed` gives it, and the output follows at once, so input
    // buffer k holds what was heard while output buffer k played (plus the round trip). False
    // when a device call failed (it has been told).
    bool StartDuplex(const std::function<StepResult()>& feed);
    // The flags a device pass starts with.
    void ResetPassState();
    // A pass that cannot start: the pass object gone, the pass stopped, one message
    // (`opening` and the reason, as in "Cannot play: ..."). Answers false.
    bool RefusePass(const std::string& opening, const std::string& why);
    // The last steps of every device pass however it ended: the devices free, a header change
    // asked for meanwhile written (the settings belong to the file whatever happened), meters
    // cleared, one message on what went wrong, the pass object gone. Answers `result`.
    bool FinishDevicePass(const std::string& passName, bool writes, bool result);
    // Device set-up and normal end shared by the passes; false when a device call failed (it
    // has been reported). Every output buffer prepared; every input buffer prepared and queued.
    bool PrepareOutputBuffers();
    bool QueueInputBuffers();
    // The output given back (cut off unless it was played out), unprepared and closed.
    bool CloseOutputAtEnd(bool drained);
    // The input reset, every buffer back, unprepared, closed. An unprepare that fails leaves the
    // device open (unpreparedAll false) for the caller's way out of a failed pass.
    bool CloseInputAtEnd(bool& unpreparedAll);

    std::int32_t bufferWords_ = 176400;
    std::int32_t deviceBufferBytes_ = 88200;
    // Frame numbers in 64 bits: a block's end past the last frame a 32-bit number holds must
    // be a number too, not an overflow.
    std::int64_t nextFrame_ = 1;
    std::int64_t positionStartFrame_ = 1;
    std::int64_t positionStopFrame_ = 1;
    std::unique_ptr<ZvPass> pass_;
    int progressMax_ = 0;
    // Why a pass ended early (a file or library failure, the size limit, a stalled device) and
    // what its devices lost, in one message once its devices are released. passName begins it
    // ("Recording", "Playback", "Overdub"); a pass that writes says what it kept.
    void ShowPassProblem(const std::string& passName, bool writes);
    // The pass ended early for one of those reasons.
    bool PassProblem();
    // "the recording file (...)", its name shown safely.
    std::string RecordingFileText() const;
    // What another program did to the recording while the pass was `doing` ("being played"),
    // as a sentence; empty when it did nothing.
    std::string FileChangeText(const std::string& doing) const;
    // "another program (process 123)".
    std::string WriterText(int pid) const;
    // A pass that reads notes another program that begins to write the recording meanwhile.
    void LookForWriter();
    // A writing pass's bytes from..to reached the file.
    void NoteWritten(std::int64_t from, std::int64_t to);
    int progressShown_ = 0;
    std::string timeShown_;
    int positionSeconds_ = 0;
    bool stopReached_ = false;
    // Why the mixing library could not be called, for the message that ends the pass.
    std::string libraryError_;
    ZvPassDevices passDevices_;

private:
    // Track t at index t-1; false for a number outside 1..64.
    static bool ValidTrack(int pTrackNo) { return pTrackNo >= 1 && pTrackNo <= kMaxTracks; }
    void ComputeGains(int pTrackNo);
    // The mixdown of MixWave and MixWaveToRIFF, into a file of the given format.
    bool Mixdown(const std::string& outName, MixdownFormat format);
    // The steps of a mixdown's output: made (standard output for kStandardOutputName; nothing
    // made when it must not or cannot be), one block of the mix written, completed and closed.
    // False with why when they fail; FramesMixed counts what reached it.
    static std::string MixdownTargetText(const std::string& outName);
    bool OpenMixdownTarget(const std::string& outName, MixdownFormat format,
                           bool mayReplaceLookalike, std::string& why);
    bool WriteMixdownBlock(std::span<const std::int16_t> mixed, MixdownFormat format,
                           std::string& why);
    bool CloseMixdownTarget(MixdownFormat format, std::string& why);
    // Frame number for a position on a scale of 1..max of the recording's length, never below 1.
    std::int32_t FrameAtScale(int pos, int max);
    void FillHeaderFromEngine();
    // The header of a new, empty recording from the engine's settings, dated now.
    WaveFileHeaderBytes NewRecordingHeader();
    std::string fileProblem_;

    ZvHost* host_;
    int blockSize_ = 2;
    int noOfBuffers_ = 8;
    int noOfTracks_ = 4;
    int sampleRate_ = 32000;
    int waveFileHeaderLength_ = static_cast<int>(kFirstFrameOffset);
    std::string recordingFileName_;
    bool fastMeters_ = false;
    float timeSlice_ = 2.0f;
    bool protectTab_ = false;
    int startFrame_ = 0;
    int endFrame_ = 0;
    std::string title_;
    int frameSize_ = 4;
    bool positioningOn_ = false;
    int waveInDeviceId_ = -1;
    int waveOutDeviceId_ = -1;
    std::string author_;
    int playbackMode_ = 2;
    int recordMode_ = 2;
    double dateCreated_ = 0.0;
    bool windowsFileBuffering_ = false;
    int roundTripFrames_ = 0;

    // Per-track settings, track t at index t-1. The gains and flags are kept as the contiguous
    // arrays the mixing library's calls take, so a pass hands them over as they stand.
    std::array<std::int32_t, kMaxTracks> trackVolume_{};
    std::array<std::int32_t, kMaxTracks> trackPan_{};
    std::array<bool, kMaxTracks> trackRecord_{};
    std::array<std::int32_t, kMaxTracks> trackPlayback_{}; // -1 played, 0 not
    std::array<std::int16_t, kMaxTracks> leftAdjust_{};
    std::array<std::int16_t, kMaxTracks> rightAdjust_{};
    std::array<std::int16_t, kMaxTracks> monoAdjust_{};
    std::array<std::int32_t, kMaxTracks> libraryPlayFlags_{}; // as trackPlayback_, 0 while recorded
    int firstRecordTrack_ = 0;
    int secondRecordTrack_ = 0;
    int recordTrackCount_ = 0;

    WaveFileHeader header_{};
    WaveFileSignature signature_{};
    HeaderCheck lastHeaderCheck_{};
    bool headerUpdatePending_ = false;
    // The protection the file held when it was last read or written here: a rewrite keeps
    // what another program set since, unless this engine changed it.
    bool protectTabOnDisk_ = false;
    // A header write failed and the user has been told; told again only after one succeeded,
    // so a fader's drag over a read-only file does not stack messages.
    bool headerFailureTold_ = false;

    // Whether the file the pass writes is still as the pass left it (see ZvPass::Changed).
    bool RecordingFileIntact();
    // The tracks of the record pair, bit t-1 for track t.
    std::uint32_t RecordTrackMask() const;
    // The undo journal of a pass that writes the recording: made ready as the pass begins
    // (a recording whose undo or redo was interrupted, or whose journal cannot be written, is
    // not written at all), finished once it has written its last block.
    void PrepareTakeJournal(std::uint32_t takeTracks);
    void FinishTakeJournal();
    // Undo (redo false) or redo of the last take.
    ZvUndoResult ChangeLastTake(bool redo);
    ZvWriterLock writerLock_;
    int writerHolds_ = 0;
    std::string writingRefusal_;
};
