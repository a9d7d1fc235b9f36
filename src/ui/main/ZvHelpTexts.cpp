// The help line's texts as data, exactly as the user reads them (spelling included).

#include "ui/main/ZvHelpTexts.h"

#include <QHash>

namespace {

// Holds the table in a function-local static: the first call builds it, later calls hand back the
// same one, and C++ guards that first build if two threads arrive together. Being built on demand,
// it is ready even for a caller that runs during start-up. A text is written as adjacent literals
// that the compiler joins with nothing between them, so a piece that runs on into the next must
// end with a space: "signal for " and "each track" give "signal for each track". If a key were
// entered twice, QHash would keep the later text and drop the earlier without a word.
const QHash<QString, QString>& Texts() {
    static const QHash<QString, QString> texts = {
        {QStringLiteral("ChannelMeter"),
         QStringLiteral("PLAYBACK LEVEL METERS. Show the peak signal strength of the recorded signal for "
                        "each track. Full scale represents the maximum value possible for a 16 bit sound "
                        "sample. Meters are turned on and off with the METERS button. The resolution of the "
                        "meters is controlled by the FAST METERS button. The scale is linear, not "
                        "logarithmic. Levels are not shown for tracks currently being recorded. Note that "
                        "the meters are updated once for each buffer, therefor the speed at which they "
                        "follow the output waveform is determined by the number of buffers per second (see "
                        "OPTIONS->PERFORMANCE).")},
        {QStringLiteral("ChannelPan"),
         QStringLiteral("PLAYBACK PAN CONTROL. Moves the track from left to right in the stereo soundstage. "
                        "Centre position gives 50/50 proportion of left and right. Graduated in 64 linear "
                        "steps.")},
        {QStringLiteral("ChannelVolume"),
         QStringLiteral("PLAYBACK LEVEL CONTROL (FADER). Sets the sound level for each track in the mix "
                        "during playback and editing (has no effect on record levels (which are controlled "
                        "by external mixer software). The control is linear and graduated in 256 levels.")},
        {QStringLiteral("chPlayback"),
         QStringLiteral("PLAYBACK SOURCE button. When pressed, selects this track as a playback source to be "
                        "mixed into the playback stream during playback / editing. No sound is heard from "
                        "any track when this button is up (off). When pressed (on), use the pan and volume "
                        "faders to obtain the desired sound level.")},
        {QStringLiteral("chRecord"),
         QStringLiteral("RECORD DESTINATION button. When pressed, selects a track as a target for sound "
                        "input from the soundcard during recording. No more than two may be pressed at a "
                        "time (mono or stereo from the soundcard). When recording two tracks at a time "
                        "(stereo), the left channel from the soundcard goes to the lowest numbered selected "
                        "track. e.g. If tracks 3 and 6 are selected for recording, the left channel goes to "
                        "3, and the right channel to 6.")},
        {QStringLiteral("DelayedRecording"),
         QStringLiteral("DELAYED RECORDING button. When set, recording or editing does not begin immediately "
                        "the play is pressed, but after a pre-determined number of seconds (set in OPTIONS), "
                        "during which a countdown is show on screen. This would allow a musician time to "
                        "pick up an instrument and get ready before recording is started, assuming he/she "
                        "does not have the luxury of a recording engineer on hand to operate the software.")},
        {QStringLiteral("FastMeters"),
         QStringLiteral("FAST METERS button. When turned on this function causes the peak level meters to "
                        "take a statistical average of the waveform rather than look up every single sound "
                        "sample - this reduces load on the CPU at the expense of slightly reduced accuracy. "
                        "On is the recommended setting.")},
        {QStringLiteral("lHelp"),
         QStringLiteral("HELP display area. Displays instant help information when the mouse is moved over a "
                        "control. In many cases this inromation will be sufficient to obviate the need to "
                        "use the help file for the product.")},
        {QStringLiteral("lMessage"),
         QStringLiteral("STATUS LINE. Says what the recorder is doing, and how the last pass, mix or "
                        "import ended (rest the mouse on it for the whole sentence). Ctrl+Z undoes the "
                        "last take (a recording, an overdub or an import): the recording goes back to "
                        "what it was before it, after a question that names the take. Ctrl+Shift+Z "
                        "redoes the take that was undone. To bring in a backing track or a click, drop "
                        "an audio file (WAV, FLAC, Ogg, AIFF) on a track strip.")},
        {QStringLiteral("lTitle"),
         QStringLiteral("TITLE. Displays the title of the currently open recording, which is in effect the "
                        "file name of the recording on disk with the .ZVW extension removed.")},
        {QStringLiteral("MainToolbar"),
         QStringLiteral("Main Toolbar. Controls the main functions of Tavelo, such as opening and closing "
                        "existing recordings, creating new ones, mixing, Help, etc.")},
        {QStringLiteral("Play"),
         QStringLiteral("PLAY button. Begins either playback or recording, depending on the setting of the "
                        "REC button (to it's immediate left). Once pressed, this button is disabled and "
                        "cannot be pressed again - use the STOP button to interrupt playback/recording once "
                        "it is started.")},
        {QStringLiteral("PlaybackChannels"),
         QStringLiteral("PLAYBACK MONO/STEREO button. Controls the mono/stereo setting of the soundcard "
                        "output during playback/recording. You would normally leave this on stereo all the "
                        "time. The mono setting will, of course, remove all stereo information from the "
                        "output (e.g. you will here the output in mono, regardless of the pan settings). "
                        "Using the mono setting may slightly reduce the load on the machine and can be "
                        "helpful in conjunction with other optimisations when you are experiencing "
                        "interruptions during recordings.")},
        {QStringLiteral("PlaybackMeters"),
         QStringLiteral("METERS button. Turns the channel peak level meters on and off. To reduce the load "
                        "on the CPU of the computer (and reduce the chance of interruptions which damage a "
                        "recording), use of the meters during recording is not recommended unless you have a "
                        "very powerful machine. Use the GRAPH waveform display facility instead to examine "
                        "signal levels for individual tracks in more detail.")},
        {QStringLiteral("PositioningSwitch"),
         QStringLiteral("POSITION button. Turns the position controls on and off. When on, the start and "
                        "stop scroll bars may be set to start and stop playback/recording/mixing at a "
                        "particular point in the recording. When off, playback/recording always starts at "
                        "the beginning, and either stops at the end or when the stop button is pressed. Note "
                        "it is still possible to use the stop button to interrupt a positioned playback.")},
        {QStringLiteral("ProtectTab"),
         QStringLiteral("PROTECT TAB button. Use this to write protect your recordings. Mimics the action of "
                        "the plastic tab on audio casettes which are used to prevent recordings being made. "
                        "When this button is off, with the word PROTECTED shown, all record functions for "
                        "this recording are disabled, making it impossible to accidentally overwrite any of "
                        "the recording. As an additional safety precaution, when pressing this button to "
                        "remove protection, not only will you be required to answer a confirmatory question "
                        "before protection is removed, but also the recording will be closed automatically, "
                        "requiring it to be re-opened using the OPEN button. This will help prevent the "
                        "accidental use of the PROTECT TAB button.")},
        {QStringLiteral("RecordChannels"),
         QStringLiteral("RECORD MONO/STEREO button. Controls the mono/stereo setting of the soundcard input "
                        "during recording. You would normally leave this on stereo all the time, even when "
                        "recording a single track (in which case the left channel from the soundcard is "
                        "used). Using the mono setting may slightly reduce the load on the machine and can "
                        "be helpful in conjunction with other optimisations when you are experiencing "
                        "interruptions during recordings.")},
        {QStringLiteral("RecordSelect"),
         QStringLiteral("REC button. Works in conjunction with the PLAY button, switching between playback "
                        "and record modes. When down (on), pressing the PLAY button starts recording - when "
                        "off, pressing the PLAY button begins playback. This type of operation mimics the "
                        "record / play controls usually found on casette tape recorders. The two key "
                        "operation necessary to start a recording session has the advantage of making it "
                        "slightly more difficult to inadvertantly erase pre-recorded material. Note that the "
                        "REC button always pops out (turns off) after a recording session requiring it to be "
                        "deliberately pressed once again for the next session. When used in conjunction with "
                        "the SAFE RECORD button, it becomes more difficult to accidentally erase wanted "
                        "material.")},
        {QStringLiteral("SafeRecord"),
         QStringLiteral("SAFE RECORD button. When set, causes all the record buttons to pop up after a "
                        "recording session is finished. This helps to prevent accidental erasure of "
                        "previously recorded tracks when a user forgets to re-set the track record buttons "
                        "for a subsequent recording. This is the recommended default setting. You should "
                        "probably only ever turn this off when you are doing multiple takes and it becomes "
                        "tedious to keep re-setting the record button for the same track.")},
        {QStringLiteral("Stopp"),
         QStringLiteral("STOP button. Stops (interrupts) playback or recording. Note that there will be a "
                        "slight delay between pressing this button and the cessation of playback/recording. "
                        "This is perfectly normal.")},
    };
    // Returning a reference is sound because the table is static and lives until the program shuts
    // down; with a plain local it would dangle. It also spares a rebuild for a help line that may
    // ask again whenever the mouse moves to another control. The reference is const, so a caller
    // can look texts up but cannot add or change one, and a new text has to go into the
    // initialiser above.
    return texts;
}

} // namespace

// The name is compared as it stands, capitals included, and nothing is trimmed or translated
// first. "chRecord" finds the record button's text, while "ChRecord" finds none; the STOP button
// is entered as "Stopp", so "Stop" finds none either. Strip controls have one entry per kind and
// no number is cut off here: a caller must pass "ChannelPan" for the pan control of strip 3,
// because "ChannelPan3" is not a key. Renaming a key therefore means changing the callers that
// pass it, and a mismatch shows up as a blank help line, not as an error.
QString HelpTextFor(const QString& control) {
    // value() returns a default-constructed QString for a key that is not in the table, and the
    // lookup adds nothing to it. No entry has an empty text, so a caller can take isEmpty() to
    // mean that the control has no help. The result is a QString of its own, but Qt shares the
    // characters between copies until one is changed, so returning even the longest text by value
    // costs little.
    return Texts().value(control);
}
