// What the window does to a take as a whole: undo and redo of the last one, and sound brought in
// from an audio file dropped on a track strip. Both change the recording outside a pass, so both
// ask first, name what they will change, and run only while the window is idle.

#include "ui/main/fMain.h"

#include "engine/ZvImport.h"
#include "storage/ZvSoundFileReader.h"
#include "ui/controls/ZTwoWaySwitch.h"
#include "ui/dialogs/ZvPrompter.h"
#include "util/ZvGen.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>
#include <climits>

namespace {

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

// The one local file a drag carries, or none.
QString DraggedFile(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().front();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

} // namespace

void fMain::ChangeLastTake(bool redo) {
    if (!engine_ || activity_ != Activity::Idle) return;
    const ZvLastTake last = engine_->LastTake();
    if (!last.Interrupted && !(redo ? last.CanRedo : last.CanUndo)) {
        QApplication::beep();
        QString why = redo ? QStringLiteral("There is no undone take to redo.")
                           : QStringLiteral("There is no take to undo.");
        if (!last.Problem.empty()) why = Text(last.Problem);
        ShowMessage(redo ? QStringLiteral("Nothing to redo") : QStringLiteral("Nothing to undo"));
        message_->setToolTip(why);
        return;
    }
    const QString take = Text(last.Take);
    QString question;
    if (last.Interrupted)
        question = QStringLiteral("An undo or a redo of ") + take +
                   QStringLiteral(" was interrupted, so the recording is neither as it was before "
                                  "the take nor as it was after it. Finish it and ") +
                   (redo ? QStringLiteral("redo") : QStringLiteral("undo")) +
                   QStringLiteral(" the take?");
    else if (redo)
        question = QStringLiteral("Redo ") + take +
                   QStringLiteral("? The recording will be as it was after the take.");
    else
        question = QStringLiteral("Undo ") + take +
                   QStringLiteral("? The recording will be as it was before the take; Redo "
                                  "(Ctrl+Shift+Z) gives the take back.");
    if (!Prompter().Ask(this, question)) return;
    // A waveform on screen would show the take that is no longer there.
    CloseWaveformWindow();
    const ZvUndoResult r = redo ? engine_->RedoLastTake() : engine_->UndoLastTake();
    // The engine has loaded the header as the file now has it (settings, protection, length).
    ShowRecording();
    if (!r.Done) {
        ShowMessage(redo ? QStringLiteral("Redo failed") : QStringLiteral("Undo failed"));
        message_->setToolTip(Text(r.Message));
        Prompter().Message(this, Text(r.Message));
        return;
    }
    ShowMessage(redo ? QStringLiteral("Take redone") : QStringLiteral("Take undone"));
    message_->setToolTip(Text(r.Message));
    Prompter().Message(this, Text(r.Message));
}

int fMain::StripAt(const QPoint& pos) const {
    if (!engine_) return 0;
    const int w = StripWidth();
    for (int n = 1; n <= engine_->NoOfTracks() && n <= kStrips; ++n) {
        const Strip& s = strips_[n - 1];
        if (!s.numberAbove || !s.numberBelow) continue;
        const QRect strip(QPoint((n - 1) * w + 1, s.numberAbove->y()),
                          QPoint(n * w, s.numberBelow->geometry().bottom()));
        if (strip.contains(pos)) return n;
    }
    return 0;
}

void fMain::dragEnterEvent(QDragEnterEvent* event) {
    if (activity_ == Activity::Idle && engine_ && !engine_->ProtectTab() &&
        !DraggedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void fMain::dragMoveEvent(QDragMoveEvent* event) {
    // Only a strip of the recording takes the file.
    if (StripAt(event->position().toPoint()) > 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void fMain::dropEvent(QDropEvent* event) {
    const int track = StripAt(event->position().toPoint());
    const QString file = DraggedFile(event->mimeData());
    if (track == 0 || file.isEmpty()) return;
    event->acceptProposedAction();
    ImportIntoTrack(file.toStdString(), track);
}

void fMain::ImportIntoTrack(const std::string& audio, int track) {
    if (!engine_ || activity_ != Activity::Idle || track < 1 || track > engine_->NoOfTracks())
        return;
    if (engine_->ProtectTab()) {
        QApplication::beep();
        ShowMessage(QStringLiteral("The recording is write protected"));
        return;
    }
    // A stereo file goes into the track it was dropped on and the next one, as a stereo take
    // does; on the last track both channels go into it together.
    int channels = 1;
    {
        ZvSoundFileReader probe;
        if (probe.Open(audio)) channels = probe.Channels();
    }
    const int second = channels == 2 && track < engine_->NoOfTracks() ? track + 1 : 0;
    ReadPositionsForPass();
    const std::int64_t start = engine_->PositioningOn() ? engine_->PositionStartFrame() : 1;
    const QString name = Text(ZvGen::ParseFile(audio));
    const QString where = second ? QStringLiteral("tracks %1 and %2").arg(track).arg(second)
                                 : QStringLiteral("track %1").arg(track);
    const QString from = start > 1 ? QStringLiteral("from %1").arg(PositionTimeText(static_cast<int>(
                                         std::min<std::int64_t>(start, INT_MAX))))
                                   : QStringLiteral("from the start");
    if (!Prompter().Ask(this, QStringLiteral("Import ") + name + QStringLiteral(" into ") + where +
                                  QStringLiteral(" ") + from +
                                  QStringLiteral("? What those tracks hold there is replaced; Undo "
                                                 "(Ctrl+Z) puts it back.")))
        return;
    CloseWaveformWindow();
    activity_ = Activity::Mixdown;
    stopRequested_ = false;
    TransportForPlayback();
    DisableForPlayback();
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    progress_->show();
    ShowMessage(QStringLiteral("Importing ") + name + QStringLiteral(" .."));
    ZvImportRequest request;
    request.AudioPath = audio;
    request.FirstTrack = track;
    request.SecondTrack = second;
    request.StartFrame = start;
    const ZvImportResult r =
        ImportAudioFile(*engine_, request, [this](std::int64_t done, std::int64_t total) {
            progress_->setValue(total > 0 ? static_cast<int>(std::min<std::int64_t>(
                                                done * 1000 / total, 1000))
                                          : 0);
            // STOP answers between blocks, as during a pass.
            QCoreApplication::processEvents();
            return !stopRequested_;
        });
    progress_->hide();
    TransportAfterPlayback();
    activity_ = Activity::Idle;
    // The recording may be longer now: the strips and positions follow it.
    ShowRecording();
    ShowMessage(r.Ok ? QStringLiteral("Import Completed")
                     : stopRequested_ ? QStringLiteral("Import Stopped")
                                      : QStringLiteral("Import Failed"));
    message_->setToolTip(Text(r.Message));
    if (!r.Ok || stopRequested_) Prompter().Message(this, Text(r.Message));
    emit PassEnded();
}
