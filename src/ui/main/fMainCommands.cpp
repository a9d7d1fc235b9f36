// The tool bar's commands, which act on the recording as a whole, and the protect tab.

#include "ui/main/fMain.h"

#include "startup/ZvProgram.h"
#include "startup/ZvSettings.h"
#include "ui/controls/ZTwoWaySwitch.h"
#include "ui/dialogs/ZvPrompter.h"
#include "ui/dialogs/ZvWindowHost.h"
#include "engine/ZvLoudness.h"
#include "ui/dialogs/fHelp.h"
#include "ui/dialogs/fNewFile.h"
#include "ui/dialogs/fOptions.h"
#include "ui/dialogs/fSoundCard.h"
#include "ui/dialogs/fWaveform.h"
#include "util/ZvGen.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <cstring>
#include <system_error>

namespace {

// Compares the end of the text with the tail, ignoring capitals in the text but not in the tail,
// so the tail must be given in lower case: "Mix.WAV" ends with ".wav", but nothing ends with
// ".WAV".
bool EndsWith(const std::string& text, const char* tail) {
    const std::size_t n = std::strlen(tail);
    // A shorter text must leave here, because the unsigned subtraction in the loop would wrap
    // round and index far outside it.
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i])
            return false;
    return true;
}

// Nothing is put between the two parts, so the separator has to come from PathSlash.
std::string ChosenPath(const fNewFile& chooser) {
    return ZvGen::PathSlash(chooser.Dirname) + chooser.Filename;
}

} // namespace

void fMain::ToolbarCommand(const QString& key) {
    // A pass runs inside the click that started it and lets events through, so a command can
    // arrive while the engine is busy. New or Open would then replace the engine under the running
    // pass.
    if (activity_ != Activity::Idle) return;
    if (key == QLatin1String("New"))
        NewRecording();
    else if (key == QLatin1String("Open"))
        OpenRecording();
    else if (key == QLatin1String("Close"))
        CloseRecording();
    else if (key == QLatin1String("Erase"))
        EraseRecording();
    else if (key == QLatin1String("Mixdown"))
        MixRecording();
    else if (key == QLatin1String("Waveform"))
        ShowWaveform();
    else if (key == QLatin1String("Options"))
        ShowOptions();
    else if (key == QLatin1String("Sound"))
        ShowSoundCard();
    else if (key == QLatin1String("Help"))
        ShowHelp();
}

bool fMain::OpenRecordingFile(const std::string& path) {
    // The file is tried on an engine of its own; engine_ is replaced further down, after the
    // header has been read.
    auto engine = std::make_unique<ZvWaveMultitrack>(&WindowHost());
    engine->setRecordingFileName(path);
    int tracks = 0;
    bool loaded = false;
    if (engine->ValidateHeader(tracks)) {
        try {
            loaded = engine->LoadWaveFileHeader();
        } catch (const std::system_error&) {
            loaded = false; // replaced or gone between the check and the reading
        }
    }
    // A header that fails the check, a load that returns false and a system error during the read
    // all end here, with the error shown and the window in its state without a recording.
    if (!loaded) {
        ShowHeaderError(path);
        ShowNoRecording();
        return false;
    }
    engine_ = std::move(engine);
    headerFailureShown_ = false;
    ShowRecording();
    ShowMessage(QStringLiteral("Idle"));
    // Remembered so that a later start without a file on the command line can open this recording
    // again.
    SaveSetting("Wavefile", "Current", path);
    return true;
}

void fMain::NewRecording() {
    ZvGen::CreateDirectory(Program().RecordingsDirectory);
    fNewFile chooser(this);
    chooser.ShowNew();
    // Cancelling does not return to the recording that was open: the window goes to its state
    // without one. OpenRecording does the same.
    if (chooser.Cancel) {
        ShowNoRecording();
        return;
    }
    auto engine = std::make_unique<ZvWaveMultitrack>(&WindowHost());
    engine->setRecordingFileName(ChosenPath(chooser));
    engine->setTitle(chooser.Title);
    engine->setNoOfTracks(chooser.NoOfTracks);
    engine->setSampleRate(chooser.SampleRate);
    engine->setPlaybackMode(2);
    engine->setRecordMode(2);
    // Name, title, track count, sample rate and modes are set before this call, so that the file
    // is created from them. If it fails, the new engine is dropped on return and its FileProblem
    // text is shown first.
    if (!engine->CreateFile()) {
        Prompter().Message(this, QString::fromStdString(engine->FileProblem()));
        ShowNoRecording();
        return;
    }
    engine_ = std::move(engine);
    headerFailureShown_ = false;
    ShowRecording();
    ShowMessage(QStringLiteral("Idle"));
    SaveSetting("Wavefile", "Current", engine_->RecordingFileName());
}

void fMain::OpenRecording() {
    ZvGen::CreateDirectory(Program().RecordingsDirectory);
    fNewFile chooser(this);
    chooser.ShowOpen();
    if (chooser.Cancel) {
        ShowNoRecording();
        return;
    }
    OpenRecordingFile(ChosenPath(chooser));
}

void fMain::CloseRecording() {
    ShowNoRecording();
    SaveSetting("Wavefile", "Current", "");
}

void fMain::EraseRecording() {
    // Without a recording, or with a protected one, the command ends silently before any question
    // is put.
    if (!engine_ || engine_->ProtectTab()) return;
    if (!Prompter().Ask(this, QStringLiteral("This action will erase the entire recording (if "
                                             "any). Continue and erase?")))
        return;
    if (engine_->EraseFile()) {
        ShowRecording();
        ShowMessage(QStringLiteral("Current file erased"));
        return;
    }
    // The old recording is untouched when its empty successor could not be made: it stays open.
    Prompter().Message(this, QString::fromStdString(engine_->FileProblem()));
}

// Mixes the tracks selected for playback into a file the user names, as a pass of its own. The
// early returns come before the window changes state, so they have nothing to restore; from the
// change of activity_ on, the code runs straight through to the clean-up, whether or not the mix
// succeeds.
void fMain::MixRecording() {
    if (!engine_) return;
    // A mix of no track would be a silent file called done; said before a name is asked for.
    if (PlaybackTracksSelected() == 0) {
        QApplication::beep();
        ShowMessage(QStringLiteral("No tracks have been selected for playback!"));
        return;
    }
    fNewFile chooser(this);
    chooser.setOpenRecording(engine_->RecordingFileName());
    chooser.ShowMixdown();
    if (chooser.Cancel) return;
    const std::string out = ChosenPath(chooser);
    ReadPositionsForPass();
    if (!PositionsAllowPass()) return;
    activity_ = Activity::Mixdown;
    // A STOP left over from an earlier pass would otherwise make PassOutcome report this mix as
    // stopped.
    stopRequested_ = false;
    TransportForPlayback();
    DisableForPlayback();
    progress_->show();
    ShowMessage(QStringLiteral("Mixing to ") + QString::fromStdString(ZvGen::ParseFile(out)) +
                QStringLiteral(" .."));
    engine_->setStartFrame(1);
    engine_->setEndFrame(0);
    engine_->oProgress = progressDisplay_.get();
    engine_->Setup();
    engine_->Playing = true;
    // The chosen name decides the format: "song.FLAC" and "song.wav" go to MixWaveToRIFF, any
    // other ending to MixWave.
    const bool riff = EndsWith(out, ".wav") || EndsWith(out, ".flac");
    const bool ok = riff ? engine_->MixWaveToRIFF(out) : engine_->MixWave(out);
    // The engine borrows the display through a raw pointer; taking it back keeps later work of the
    // engine from driving this progress bar.
    engine_->oProgress = nullptr;
    engine_->Recording = false;
    engine_->Playing = false;
    ShowMessage(PassOutcome("Mixing", ok));
    TransportAfterPlayback();
    EnableAfterRecording();
    progress_->hide();
    activity_ = Activity::Idle;
    // What a musician checks before sharing a mix: how loud it is, and whether it clips.
    if (ok && engine_->MixdownLoudness.Measured) {
        // The status line still holds the outcome set above, so the report opens with it, followed
        // by the file's name, a blank line and the loudness. A clipping line is added when there
        // is one to tell.
        QString report = message_->text() + QStringLiteral(": ") +
                         QString::fromStdString(ZvGen::ParseFile(out)) + QStringLiteral("\n\n") +
                         QString::fromStdString(LoudnessText(engine_->MixdownLoudness));
        const std::string clipping = ClippingText(engine_->MixdownLoudness);
        if (!clipping.empty()) report += QStringLiteral("\n") + QString::fromStdString(clipping);
        // Keeps the figures at hand on the status line after the message has been dismissed.
        message_->setToolTip(report);
        Prompter().Message(this, report);
    }
    // Sent for a failed mix too, and after the report has been answered; the early returns above
    // do not send it.
    emit PassEnded();
}

void fMain::ShowWaveform() {
    if (!engine_) return;
    // Closing the earlier window first keeps it to one waveform window at a time.
    CloseWaveformWindow();
    auto* w = new fWaveform(*engine_);
    // The window has no parent, so closing it is what frees it; waveform_ is a QPointer and turns
    // null by itself when that happens.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->StartFrame = 1;
    waveform_ = w;
    w->show();
}

void fMain::ShowOptions() {
    fOptions options(this);
    options.exec();
}

void fMain::ShowSoundCard() {
    fSoundCard sound(this);
    sound.setSoundCardFunctionControlsEnable([this] { SoundCardFunctionControlsEnable(); });
    sound.exec();
}

// The leading :: picks the free function; inside this class the bare name means this member, which
// takes no argument.
void fMain::ShowHelp() {
    // Without its page the help shows nothing and says nothing.
    ::ShowHelp(this);
}

// The switch has already moved when this runs: 0 means protected, 1 unprotected. Both directions
// set the engine's flag first and then write the header, and a failed write puts flag and switch
// back as they were.
void fMain::OnProtectTab() {
    if (Initialising || !engine_) return;
    if (protectTab_->Value() == 0) {
        engine_->setProtectTab(true);
        engine_->TellNextHeaderFailure();
        if (!engine_->UpdateWaveFileHeader()) {
            // The engine has said why; a tab that claims a protection the file lacks would lie.
            engine_->setProtectTab(false);
            // Marks the change as the program's own, so that this handler ignores it instead of
            // asking whether to remove the protection. The old value of Initialising returns when
            // the scope ends, on the early return as well.
            const QScopedValueRollback<bool> quiet(Initialising, true);
            protectTab_->setValue(1);
            return;
        }
        // Tracks count from 1, as chRecord takes n - 1 as its index; 0 would reach outside the
        // strips.
        for (int t = 1; t <= engine_->NoOfTracks(); ++t) chRecord(t)->setValue(ZTwoWaySwitch::Off);
        RecordAllowed = false;
        recordSelect_->setSwitchEnabled(false);
        recordSelect_->setValue(ZTwoWaySwitch::Grayed);
        ToolbarButton(QStringLiteral("Erase"))->setEnabled(false);
        Prompter().Message(this, QString::fromStdString(engine_->RecordingFileName()) +
                                     QStringLiteral(" is now write protected."));
        return;
    }
    if (Prompter().Ask(this, QStringLiteral(
                                 "You have requested the protection on this song to be removed. "
                                 "Reply 'Y' to continue and remove the protection. When you do "
                                 "so, the file will be closed, requiring you to deliberately "
                                 "re-open it."))) {
        engine_->setProtectTab(false);
        engine_->TellNextHeaderFailure();
        if (!engine_->UpdateWaveFileHeader()) {
            engine_->setProtectTab(true);
            const QScopedValueRollback<bool> quiet(Initialising, true);
            protectTab_->setValue(0);
            return;
        }
        ShowNoRecording();
        return;
    }
    // The user declined: the engine has not been touched yet, so just the switch goes back to
    // protected.
    const QScopedValueRollback<bool> quiet(Initialising, true);
    protectTab_->setValue(0);
}
