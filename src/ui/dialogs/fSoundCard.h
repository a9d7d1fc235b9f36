#pragma once

// The sound card dialog: choose the input and output devices (or the system's preferred
// ones, WAVE MAPPER), see whether recording, playback and both at once work with them, check
// again, and browse the formats each device reports. Closing checks once more, silently, and
// tells the main window whether recording while playing is allowed.
//
// While a check runs, the dialog's controls that could start another check, change the
// devices or close it are disabled, and a close asked for meanwhile waits for the check's end.

#include "ui/dialogs/ZvQtDisplays.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

class fSoundCard : public QDialog {
    Q_OBJECT
public:
    // Builds the dialog from the program-wide device lists and checks the chosen devices.
    explicit fSoundCard(QWidget* parent = nullptr);

    // The main window's SoundCardFunctionControlsEnable, run when the dialog closes so that
    // its controls follow the new permission.
    void setSoundCardFunctionControlsEnable(std::function<void()> hook) {
        enableHook_ = std::move(hook);
    }

    // "Check Sound Setup".
    void Check();
    bool Checking() const { return busy_; }
    // "Measure latency": the round trip of the chosen devices at the rate of new recordings,
    // measured as the command line's latency measures it (a cable from the output to the
    // input) and stored for overdubs; the result, or why there is none, shows below the button.
    void MeasureLatency();

    QLabel* iSound() const { return picture_; }
    QLabel* lNoOfInputWaveDevices() const { return inCount_; }
    QLabel* lNoOfOutputWaveDevices() const { return outCount_; }
    QComboBox* cWaveInList() const { return inList_; }
    QComboBox* cWaveOutList() const { return outList_; }
    QLabel* lInputStatus() const { return inStatus_; }
    QLabel* lOutputStatus() const { return outStatus_; }
    QLabel* lFullDuplexStatus() const { return duplexStatus_; }
    QProgressBar* ProgressBar1() const { return bar_; }
    QPushButton* Command1() const { return check_; }
    QPushButton* cMeasureLatency() const { return measure_; }
    QLabel* lLatency() const { return latency_; }
    QPushButton* cmdOK() const { return done_; }
    QTabWidget* TabStrip1() const { return tabs_; }
    QTreeWidget* Capabilities() const { return tree_; }
    // The node of the format tree with that key ("WaveIn", "WaveOut01Stereo16"), or none.
    QTreeWidgetItem* FormatNode(const QString& key) const;

    static const QString& FullDuplexMessage();

protected:
    void done(int result) override;

private:
    void FillDeviceLists();
    void BuildFormatTree();
    void ShowResults();
    void SetBusy(bool busy);
    void OnTab(int index);

    QLabel* picture_;
    QLabel* inCount_;
    QLabel* outCount_;
    QComboBox* inList_;
    QComboBox* outList_;
    QLabel* inStatus_;
    QLabel* outStatus_;
    QLabel* duplexStatus_;
    QProgressBar* bar_;
    QPushButton* check_;
    QPushButton* measure_;
    QLabel* latency_;
    QPushButton* done_;
    QTabWidget* tabs_;
    QTreeWidget* tree_;
    ZProgressBarDisplay display_;
    std::function<void()> enableHook_;
    bool busy_ = false;
    bool closeAsked_ = false;
    bool closing_ = false;
    int closeResult_ = 0;
};
