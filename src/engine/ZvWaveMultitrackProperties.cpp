/*
 * Keeps the per-track mix and record settings and the start and stop positions, and derives from
 * them the values that the passes work with. A new volume or pan runs through ComputeGains, which
 * ends in AdjustDllArrays; a new record setting runs through Update, which picks the record pair.
 * The gains depend on the track count as well, so Setup has to run again after that count changes.
 * Positions are 1-based frame numbers kept within 32 bits, and the last methods turn frame counts
 * into seconds and text.
 */
#include "engine/ZvWaveMultitrack.h"
#include "engine/ZvPass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

// Without a host the shared default one is used, so host_ is never null. No gains are computed
// here; Setup does that.
ZvWaveMultitrack::ZvWaveMultitrack(ZvHost* host)
    : host_(host ? host : &DefaultHost()), signature_(RecordingFileSignature()) {
    trackVolume_.fill(56);
    for (int t = 1; t <= 2; ++t) {
        trackRecord_[t - 1] = true;
        // -1 is the "on" value: setTrackPlaybackSetting stores the same, and readers test for
        // nonzero.
        trackPlayback_[t - 1] = -1;
    }
}

ZvWaveMultitrack::~ZvWaveMultitrack() {
    Stopped = true;
    Recording = false;
    Playing = false;
    RecDeviceFree = false;
    PlayDeviceFree = false;
}

// Track numbers count from 1 and the arrays from 0. Here and in the accessors below, a number that
// ValidTrack turns down reads as 0 or false, and setting it does nothing.
int ZvWaveMultitrack::TrackPlaybackPan(int pTrackNo) const {
    return ValidTrack(pTrackNo) ? trackPan_[pTrackNo - 1] : 0;
}

void ZvWaveMultitrack::setTrackPlaybackPan(int pTrackNo, int pPan) {
    if (!ValidTrack(pTrackNo)) return;
    trackPan_[pTrackNo - 1] = pPan;
    ComputeGains(pTrackNo);
}

int ZvWaveMultitrack::TrackPlaybackVolume(int pTrackNo) const {
    return ValidTrack(pTrackNo) ? trackVolume_[pTrackNo - 1] : 0;
}

void ZvWaveMultitrack::setTrackPlaybackVolume(int pTrackNo, int pVolume) {
    if (!ValidTrack(pTrackNo)) return;
    trackVolume_[pTrackNo - 1] = pVolume;
    ComputeGains(pTrackNo);
}

bool ZvWaveMultitrack::TrackRecordSetting(int pTrackNo) const {
    return ValidTrack(pTrackNo) && trackRecord_[pTrackNo - 1];
}

void ZvWaveMultitrack::setTrackRecordSetting(int pTrackNo, bool v) {
    if (!ValidTrack(pTrackNo)) return;
    trackRecord_[pTrackNo - 1] = v;
    Update();
}

bool ZvWaveMultitrack::TrackPlaybackSetting(int pTrackNo) const {
    return ValidTrack(pTrackNo) && trackPlayback_[pTrackNo - 1] != 0;
}

void ZvWaveMultitrack::setTrackPlaybackSetting(int pTrackNo, bool v) {
    if (!ValidTrack(pTrackNo)) return;
    trackPlayback_[pTrackNo - 1] = v ? -1 : 0;
    AdjustDllArrays(pTrackNo);
    Update();
}

std::int16_t ZvWaveMultitrack::TrackLeftAdjust(int pTrackNo) const {
    return ValidTrack(pTrackNo) ? leftAdjust_[pTrackNo - 1] : std::int16_t{0};
}

// Sets the gain directly, past volume and pan; the next ComputeGains for this track replaces it if
// the new result fits.
void ZvWaveMultitrack::setTrackLeftAdjust(int pTrackNo, std::int16_t v) {
    if (ValidTrack(pTrackNo)) leftAdjust_[pTrackNo - 1] = v;
}

std::int16_t ZvWaveMultitrack::TrackRightAdjust(int pTrackNo) const {
    return ValidTrack(pTrackNo) ? rightAdjust_[pTrackNo - 1] : std::int16_t{0};
}

void ZvWaveMultitrack::setTrackRightAdjust(int pTrackNo, std::int16_t v) {
    if (ValidTrack(pTrackNo)) rightAdjust_[pTrackNo - 1] = v;
}

std::int16_t ZvWaveMultitrack::TrackMonoAdjust(int pTrackNo) const {
    return ValidTrack(pTrackNo) ? monoAdjust_[pTrackNo - 1] : std::int16_t{0};
}

std::int32_t ZvWaveMultitrack::LibraryPlayFlag(int pTrackNo) const {
    return ValidTrack(pTrackNo) ? libraryPlayFlags_[pTrackNo - 1] : 0;
}

// A higher volume number means a smaller gain, and a positive pan moves sound from left to right.
// Volume 56 and pan 16 with two tracks: g is 200, left 200 * 16 - 1 = 3199, right 200 * 48 - 1 =
// 9599, mono 12798. Four tracks halve left and right to 1599 and 4799.
void ZvWaveMultitrack::ComputeGains(int pTrackNo) {
    if (!ValidTrack(pTrackNo)) return;
    const std::size_t i = static_cast<std::size_t>(pTrackNo - 1);
    // Two and three tracks divide by 1, four by 2; one track divides by 1 as well, so that a
    // one-track recording plays at the level of a two-track one.
    const std::int64_t d = std::max(1, noOfTracks_ / 2);
    const std::int64_t g = 256 - static_cast<std::int64_t>(trackVolume_[i]);
    const std::int64_t p = trackPan_[i];
    // A result that does not fit 16 bits leaves that gain as it was, step by step.
    auto fits = [](std::int64_t v) {
        return v >= std::numeric_limits<std::int16_t>::min() &&
               v <= std::numeric_limits<std::int16_t>::max();
    };
    const std::int64_t left = (g * (32 - p) - 1) / d;
    if (fits(left)) leftAdjust_[i] = static_cast<std::int16_t>(left);
    const std::int64_t right = (g * (32 + p) - 1) / d;
    if (fits(right)) rightAdjust_[i] = static_cast<std::int16_t>(right);
    // Summed from the stored gains, so a side that kept its old value counts with that value.
    const std::int64_t mono = static_cast<std::int64_t>(leftAdjust_[i]) + rightAdjust_[i];
    if (fits(mono)) monoAdjust_[i] = static_cast<std::int16_t>(mono);
    AdjustDllArrays(pTrackNo);
}

void ZvWaveMultitrack::AdjustDllArrays(int pTrackNo) {
    if (!ValidTrack(pTrackNo)) return;
    const std::size_t i = static_cast<std::size_t>(pTrackNo - 1);
    // Recording wins over playback: a track set to record gets 0 here even when its playback is
    // on.
    libraryPlayFlags_[i] = trackRecord_[i] ? 0 : trackPlayback_[i];
}

void ZvWaveMultitrack::Setup() {
    for (int t = 1; t <= noOfTracks_ && t <= kMaxTracks; ++t) ComputeGains(t);
    for (int t = 1; t <= kMaxTracks; ++t) AdjustDllArrays(t);
    waveCodec = 1;
}

// Takes the two lowest-numbered record tracks in use; with 2, 4 and 5 set, the pair is 2 and 4.
void ZvWaveMultitrack::Update() {
    firstRecordTrack_ = 0;
    secondRecordTrack_ = 0;
    for (int t = 1; t <= noOfTracks_ && t <= kMaxTracks; ++t) {
        if (!trackRecord_[t - 1]) continue;
        if (firstRecordTrack_ == 0) {
            firstRecordTrack_ = t;
            recordTrackCount_ = 1;
        } else {
            secondRecordTrack_ = t;
            recordTrackCount_ = 2;
            break;
        }
    }
}

// Maps a position on a scale of max steps to a frame: 25 of 100 in 1000 frames gives 250. Position
// 1 means the very start, so it gives frame 1 and not 10.
std::int32_t ZvWaveMultitrack::FrameAtScale(int pos, int max) {
    if (pos == 1 || max == 0) return 1;
    double frames = 0.0;
    try {
        frames = FileSizeInSamples();
    } catch (const std::system_error&) {
        frames = 0.0; // a recording that cannot be measured has no frames to position in
    }
    // Rounded to nearest with halves to even (the default rounding mode).
    const double at = std::nearbyint(static_cast<double>(pos) * (frames / max));
    // Frame 1 is the first there is: an empty recording must never put a pass before it.
    if (!(at >= 1.0)) return 1;
    // Converting a double beyond the 32-bit range is undefined, so it is capped before the cast.
    if (at > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(at);
}

void ZvWaveMultitrack::setPositionStartFrame(std::int64_t frame) {
    positionStartFrame_ =
        std::clamp<std::int64_t>(frame, 1, std::numeric_limits<std::int32_t>::max());
    // A running pass keeps its place; the new start moves nextFrame_ only while nothing records or
    // plays.
    if (!Recording && !Playing) nextFrame_ = positionStartFrame_;
}

void ZvWaveMultitrack::setPositionStopFrame(std::int64_t frame) {
    positionStopFrame_ =
        std::clamp<std::int64_t>(frame, 1, std::numeric_limits<std::int32_t>::max());
}

void ZvWaveMultitrack::ChangePosition(int pPercentPos, int pPercentMax) {
    setPositionStartFrame(FrameAtScale(pPercentPos, pPercentMax));
}

void ZvWaveMultitrack::ChangePositionStop(int pPercentPos, int pPercentMax) {
    setPositionStopFrame(FrameAtScale(pPercentPos, pPercentMax));
}

float ZvWaveMultitrack::ConvFramesToSecs(std::int64_t pFrames) const {
    return static_cast<float>(pFrames) / static_cast<float>(sampleRate_);
}

// Minutes are not folded into hours: 3725 seconds reads "62:05".
std::string ZvWaveMultitrack::FormatMinsSecs(std::int64_t seconds) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return buf;
}

// Two decimals are printed, so the text shows hundredths: 61.25 s reads "01:01.25".
std::string ZvWaveMultitrack::ConvFramesToMinsSecsTenths(std::int64_t pFrames) const {
    const float s = ConvFramesToSecs(pFrames);
    auto whole = static_cast<std::int64_t>(std::floor(s));
    auto hundredths = static_cast<std::int64_t>(std::nearbyint((s - static_cast<float>(whole)) * 100.0f));
    // 1.999 s would otherwise read "00:01.100".
    if (hundredths >= 100) {
        // The carry goes into the whole seconds before they are formatted, so 1.999 s reads
        // "00:02.00" and 59.999 s reads "01:00.00".
        hundredths -= 100;
        ++whole;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s.%02lld", FormatMinsSecs(whole).c_str(),
                  static_cast<long long>(hundredths));
    return buf;
}

float ZvWaveMultitrack::ConvSecsToMins(float pSecs) const { return pSecs / 60.0f; }
