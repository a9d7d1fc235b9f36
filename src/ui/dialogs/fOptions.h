#pragma once

// The options dialog: the record delay, the defaults offered for a new recording and the
// buffers of the passes, on three pages. Every change is stored at once; "Done" only closes.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class fOptions : public QDialog {
    Q_OBJECT
public:
    explicit fOptions(QWidget* parent = nullptr);

    // The texts the two displays show for a time slice, a number of buffers and a rate.
    static QString BuffersPerSecondText(int buffers, float timeSlice);
    static QString OverallBufferSizeText(float timeSlice, int sampleRate);
    // The block sizes from 1 to 8 that divide n evenly.
    static QStringList BlockSizesFor(int buffers);
    // A time slice as the duration box shows it: shortest decimal, "." and no zero before it.
    static QString DurationText(float seconds);

    QTabWidget* TabStrip1() const { return tabs_; }
    QComboBox* cRecordDelay() const { return recordDelay_; }
    QComboBox* cNoOfTracks() const { return noOfTracks_; }
    QComboBox* cSampleRate() const { return sampleRate_; }
    QLineEdit* tAuthor() const { return author_; }
    QLineEdit* tTimeSlice() const { return timeSlice_; }
    QComboBox* cNoOfBuffers() const { return noOfBuffers_; }
    QComboBox* cBlockSize() const { return blockSize_; }
    QCheckBox* chWindowsFileBuffering() const { return fileBuffering_; }
    QLabel* lBuffersPerSec() const { return buffersPerSec_; }
    QLabel* lOverallBufferSize() const { return overallSize_; }
    QPushButton* cDone() const { return done_; }
    // The "Set Defaults" button of page 0 (General), 1 (Defaults) or 2 (Performance).
    QPushButton* cSetDefaults(int page) const { return setDefaults_[page]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void LoadPerformance();
    void FillBlockSizes(int buffers);
    void UpdateDisplays();
    void OnTimeSliceEdited(const QString& text);
    void RestoreTimeSliceText();
    void OnNoOfBuffers(int index);
    void OnTab(int index);

    QTabWidget* tabs_;
    QComboBox* recordDelay_;
    QComboBox* noOfTracks_;
    QComboBox* sampleRate_;
    QLineEdit* author_;
    QLineEdit* timeSlice_;
    QComboBox* noOfBuffers_;
    QComboBox* blockSize_;
    QCheckBox* fileBuffering_;
    QLabel* buffersPerSec_;
    QLabel* overallSize_;
    QPushButton* done_;
    QPushButton* setDefaults_[3];

    float timeSliceValue_ = 2.0f;
    int buffersValue_ = 8;
    int blockSizeValue_ = 2;
    int defaultRate_ = 32000;
    bool initialising_ = false;
};
