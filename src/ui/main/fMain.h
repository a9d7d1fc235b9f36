#pragma once

// The recorder's face: a tool bar, eight track strips, the cassette with the recording's
// title, the transport and switch panel, and a help panel that explains the control under the
// mouse. At most one recording is open (the engine); a pass runs inside the click that starts
// it and lets the window's events run between buffers, so STOP and the controls left enabled
// answer during it.
//
// Implemented by concern: fMainLayout.cpp (building, painting, title, messages, help line),
// fMainStrips.cpp (strip controls and the states of the window), fMainTransport.cpp (the
// transport, the countdown and the three passes), fMainPositioning.cpp (start and stop
// positions, what the devices allow), fMainCommands.cpp (the tool bar's commands and the
// protect tab), fMainTakes.cpp (undo and redo of the last take, an audio file dropped on a
// strip), fMainLoad.cpp (loading, closing, keys, the clock).

#include "engine/ZvWaveMultitrack.h"
#include "ui/dialogs/ZvQtDisplays.h"
#include "ui/dialogs/fWaveform.h"
#include "ui/main/fDelay.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QProgressBar;
class QScrollBar;
class QTimer;
class QToolBar;
class ZBarMeter;
class ZDeckSlider;
class ZTiledPanel;
class ZTwoWaySwitch;

class fMain : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStrips = 8;

    explicit fMain(QWidget* parent = nullptr);
    ~fMain() override;

    // What the window is doing; a pass or countdown holds it until the pass has returned.
    enum class Activity { Idle, Countdown, Playback, Edit, Record, Mixdown };
    Activity CurrentActivity() const { return activity_; }
    // Which cassette picture is in front.
    enum class Cassette { Logo, CassetteOnly, CassetteAndLogo };
    Cassette CassetteInFront() const { return cassetteInFront_; }

    // The load handler: caption, centring, settings check, the strips, then the recording to
    // open: fileToOpen when given (a file named on the command line), else the last one.
    void Load(const std::string& fileToOpen = {});
    // The open recording, or none.
    ZvWaveMultitrack* Engine() const { return engine_.get(); }

    // While true, the handlers that would pass a control's value to the engine do nothing.
    bool Initialising = false;
    // Recording is possible for the open recording (devices, protection).
    bool RecordAllowed = false;

    // Layout, painting, title and the two text lines.
    void BuildTrackStrips(int count);
    void ShowTitle(const std::string& title, const std::string& fileName);
    void ShowEmptyTitle();
    // Sets the status line and lets it paint at once.
    void ShowMessage(const QString& text);
    // The help line follows the mouse, except while a pass runs.
    void ShowHelpText(const QString& text);
    void ShowFileInformation();
    void ShowHeaderError(const std::string& fileName);

    // The two idle states and the states during passes.
    void ShowRecording();
    void ShowNoRecording();
    void DisableForPlayback();
    void DisableForEditing();
    void DisableForRecording();
    void EnableAfterPlayback();
    void EnableAfterEditing();
    void EnableAfterRecording();

    // The transport and the passes.
    void PlaybackPass();
    void EditPass();
    void RecordPass();
    // Runs the countdown; false when it was called off (STOP, or its window closed).
    bool DoDelay();
    void AttachMeters();
    void ResetRecordSelectors();
    void TransportForPlayback();
    void TransportAfterPlayback();
    void TransportForRecording();
    void TransportAfterRecording();
    // What STOP does: the running pass ends at its next buffer, a countdown is called off.
    void StopPass();

    // Positioning and what the devices allow.
    void TurnPositioningOn();
    void TurnPositioningOff();
    void EnablePositioningControls();
    void DisablePositioningControls();
    void SoundCardFunctionControlsEnable();

    // The tool bar's commands, by key ("New", "Open", "Close", "Erase", "Mixdown",
    // "Waveform", "Options", "Sound", "Help"); any other key does nothing.
    void ToolbarCommand(const QString& key);

    // Undo (Ctrl+Z) or redo (Ctrl+Shift+Z) of the recording's last take, after a question that
    // names it; only while idle.
    void ChangeLastTake(bool redo);
    // Brings the audio file into the track (and the next one, for a stereo file) from the start
    // position, after a question; what a drop of the file on the track's strip does.
    void ImportIntoTrack(const std::string& audio, int track);
    // The track whose strip holds the point (window coordinates), or 0.
    int StripAt(const QPoint& pos) const;

    // The controls, for the program's other windows and for tests.
    ZTwoWaySwitch* chRecord(int n) const { return strips_[n - 1].record; }
    ZTwoWaySwitch* chPlayback(int n) const { return strips_[n - 1].playback; }
    ZDeckSlider* ChannelPan(int n) const { return strips_[n - 1].pan; }
    ZDeckSlider* ChannelVolume(int n) const { return strips_[n - 1].volume; }
    ZBarMeter* ChannelMeter(int n) const { return strips_[n - 1].meter; }
    QLabel* lChannelNo(int n) const { return strips_[n - 1].numberBelow; }
    QLabel* lChannelNoTop(int n) const { return strips_[n - 1].numberAbove; }
    QToolBar* MainToolbar() const { return toolbar_; }
    QAction* ToolbarButton(const QString& key) const;
    ZTwoWaySwitch* ProtectTab() const { return protectTab_; }
    ZTwoWaySwitch* RecordSelect() const { return recordSelect_; }
    ZTwoWaySwitch* Play() const { return play_; }
    ZTwoWaySwitch* Stopp() const { return stop_; }
    ZTwoWaySwitch* PositioningSwitch() const { return positioningSwitch_; }
    ZTwoWaySwitch* DelayedRecording() const { return delayedRecording_; }
    ZTwoWaySwitch* SafeRecord() const { return safeRecord_; }
    ZTwoWaySwitch* PlaybackMeters() const { return playbackMeters_; }
    ZTwoWaySwitch* FastMeters() const { return fastMeters_; }
    ZTwoWaySwitch* RecordChannels() const { return recordChannels_; }
    ZTwoWaySwitch* PlaybackChannels() const { return playbackChannels_; }
    QScrollBar* Position() const { return position_; }
    QScrollBar* PositionStop() const { return positionStop_; }
    QLabel* lTimeStart() const { return timeStart_; }
    QLabel* lTimeEnd() const { return timeEnd_; }
    QLabel* lTimeStartCap() const { return timeStartCap_; }
    QLabel* lTimeEndCap() const { return timeEndCap_; }
    QLabel* lMessage() const { return message_; }
    QLabel* lHelp() const { return help_; }
    QLabel* lTitle() const { return title_; }
    QLabel* lTimePosition() const { return timePosition_; }
    QProgressBar* Progress() const { return progress_; }
    QWidget* pHelp() const;
    QWidget* pPosition() const;
    QLabel* CassettePicture(Cassette which) const;
    // The countdown window while a countdown runs.
    fDelay* Delay() const { return delay_; }
    QTimer* Clock() const { return clock_; }
    QTimer* Timer() const { return timer_; }
    // Seconds left in the countdown.
    int DelayCount = 0;
    bool DelayFinished = false;

signals:
    // A pass started from the window has ended and the window is idle again.
    void PassEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Strip {
        QLabel* numberAbove = nullptr;
        ZTwoWaySwitch* record = nullptr;
        ZTwoWaySwitch* playback = nullptr;
        ZDeckSlider* pan = nullptr;
        ZBarMeter* meter = nullptr;
        ZDeckSlider* volume = nullptr;
        QLabel* numberBelow = nullptr;
        std::unique_ptr<ZvMeterDisplay> meterDisplay;
    };

    // fMainLayout.cpp
    void BuildToolbar();
    void BuildCassette();
    void BuildPositionPanel();
    void BuildHelpPanel();
    void ApplyPictures();
    void WatchForHelp(QWidget* control, const QString& helpKey);
    void BringToFront(Cassette which);
    int StripWidth() const;

    // fMainStrips.cpp
    void DisableTrack(int n);
    void DisableTrackForPlayback(int n);
    void DisableTrackCompletely(int n);
    void DisableTrackAndReset(int n);
    void EnableTrack(int n);
    void EnableTrackAfterPlayback(int n);
    void SetToolbarIdle();
    void SetToolbarEnabled(bool enabled);
    // What every pass turns off besides the strips, PLAY, REC and the positions (the tool bar,
    // the mono/stereo switches, the protect tab, the help panel), and its end turns back on.
    void SetPanelForPass(bool during);
    void ConnectStrip(int n);
    void OnRecordSelector(int n);
    void OnPlaybackSelector();
    void OnPan(int n);
    void OnVolume(int n);
    void OnRecordChannels();
    void OnPlaybackChannels();
    void OnPlaybackMeters();
    // Writes the engine's settings to the header; a failure is told once until one succeeds.
    void UpdateHeader();
    // Shows the recording as protected when the engine found it so (another program set it).
    void FollowProtection();
    // Sets the switches stored in the settings, with Initialising raised.
    void LoadStoredSwitches();

    // fMainTransport.cpp
    void OnPlay();
    void OnRecordSelect();
    void OnTimerTick();
    // The checks and settings every pass starts with; false when the pass must not run.
    bool PreparePass();
    bool PositionsAllowPass();
    void ApplyPassSettings();
    void ReadPositionsForPass();
    // The status line after a pass: failed, stopped or completed, and what was lost.
    // The engine does not tell a pass that STOP ended from one that reached its end: the
    // window remembers that STOP was pressed.
    QString PassOutcome(const char* pass, bool ok);
    bool RecordTracksSelected() const;
    int PlaybackTracksSelected() const;

    // fMainPositioning.cpp
    void SetPositionControlsEnabled(bool enabled);
    void OnPositionChanged();
    void OnPositionStopChanged();
    QString PositionTimeText(int frame);

    // fMainCommands.cpp
    void NewRecording();
    void OpenRecording();
    void CloseRecording();
    void EraseRecording();
    void MixRecording();
    void ShowWaveform();
    void ShowOptions();
    void ShowSoundCard();
    void ShowHelp();
    void OnProtectTab();
    // Opens the recording file as the open recording; shows the header error when it is not
    // one. True when it was opened.
    bool OpenRecordingFile(const std::string& path);

    // fMainLoad.cpp
    void OnClockTick();
    bool HandleKey(class QKeyEvent* key);
    void CloseWaveformWindow();

    std::unique_ptr<ZvWaveMultitrack> engine_;
    Activity activity_ = Activity::Idle;
    Cassette cassetteInFront_ = Cassette::Logo;
    bool headerFailureShown_ = false;
    bool stopRequested_ = false;

    QToolBar* toolbar_ = nullptr;
    std::vector<QAction*> toolbarActions_;
    std::array<Strip, kStrips> strips_{};
    ZTwoWaySwitch* protectTab_ = nullptr;
    std::array<QLabel*, 3> cassettes_{};
    QProgressBar* progress_ = nullptr;
    QLabel* timePosition_ = nullptr;
    QLabel* title_ = nullptr;
    ZTiledPanel* positionPanel_ = nullptr;
    QScrollBar* position_ = nullptr;
    QScrollBar* positionStop_ = nullptr;
    QLabel* timeStart_ = nullptr;
    QLabel* timeEnd_ = nullptr;
    QLabel* timeStartCap_ = nullptr;
    QLabel* timeEndCap_ = nullptr;
    ZTwoWaySwitch* positioningSwitch_ = nullptr;
    ZTwoWaySwitch* delayedRecording_ = nullptr;
    ZTwoWaySwitch* safeRecord_ = nullptr;
    ZTwoWaySwitch* playbackMeters_ = nullptr;
    ZTwoWaySwitch* fastMeters_ = nullptr;
    ZTwoWaySwitch* recordChannels_ = nullptr;
    ZTwoWaySwitch* playbackChannels_ = nullptr;
    QLabel* recordCaption_ = nullptr;
    QLabel* playbackCaption_ = nullptr;
    ZTwoWaySwitch* recordSelect_ = nullptr;
    ZTwoWaySwitch* play_ = nullptr;
    ZTwoWaySwitch* stop_ = nullptr;
    QLabel* message_ = nullptr;
    ZTiledPanel* helpPanel_ = nullptr;
    QLabel* help_ = nullptr;
    QTimer* clock_ = nullptr;
    QTimer* timer_ = nullptr;
    QPointer<fDelay> delay_;
    QPointer<fWaveform> waveform_;

    // The engine's displays, adapted to the window's controls.
    std::unique_ptr<ZProgressBarDisplay> progressDisplay_;
    std::unique_ptr<ZvCaptionDisplay> timeDisplay_;
    ZvMeterCollection meters_;
    qreal picturesRatio_ = 0;
};
