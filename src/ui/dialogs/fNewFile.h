#pragma once

// The file chooser: a folder and a file name for a new recording (with its title, number of
// tracks and sample rate), for opening a recording, or for the file a mixdown writes. Its
// list reads each recording's header, so the user sees each one's date, shape, protection and
// author before choosing.
//
// A caller makes the dialog, calls one Show method (modal; it returns when the dialog has
// hidden itself), reads the results and destroys the dialog. Cancel is true unless a name was
// confirmed; closing the window by its frame or with Escape is a cancel.

#include "ui/dialogs/ZvFileListModel.h"

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QTimer;
class QTreeView;
class ZDirList;
class ZvWaveMultitrack;

// The header of the regular file at path (its bytes as the file system has them), when it is a
// valid recording's.
std::optional<ZvRecordingDetails> ReadRecordingDetails(ZvWaveMultitrack& engine,
                                                       const std::string& path);
// A creation date as the list shows it: the system's short date and the time with seconds;
// " - " for a date that is not one (not a number, or out of any calendar's range).
QString GeneralDateText(double automationDate);
// What the Date column sorts by: the date, or minus infinity (the oldest of all) for what
// GeneralDateText shows as " - ".
double DateSortValue(double automationDate);

class fNewFile : public QDialog {
    Q_OBJECT
public:
    enum class Mode { New = 1, Open = 2, Mixdown = 3, Browse = 4 };
    enum Column {
        ColName = ZvFileListModel::ColName,
        ColDate = ZvFileListModel::ColDate,
        ColTracks = ZvFileListModel::ColTracks,
        ColRate = ZvFileListModel::ColRate,
        ColProtect = ZvFileListModel::ColProtect,
        ColAuthor = ZvFileListModel::ColAuthor
    };

    explicit fNewFile(QWidget* parent = nullptr);
    ~fNewFile() override;

    // Results, read once the dialog has hidden itself.
    bool Cancel = true;
    std::string Filename; // without folder; ends in ".zvw" in every mode but mixdown
    std::string Dirname;  // the folder: "/" for the root, no trailing separator otherwise
    std::string Title;
    int NoOfTracks = 4;
    int SampleRate = 44100;

    // The recording open in the main window: a mixdown is never written over it.
    void setOpenRecording(const std::string& path) { openRecording_ = path; }

    void ShowNew();
    void ShowOpen();
    void ShowMixdown();
    void ShowBrowse();
    // What a Show method does before it waits: the mode's controls and captions, the saved
    // folder and defaults, the filled list. The dialog is then ready to show in any way.
    void Prepare(Mode mode);
    Mode CurrentMode() const { return mode_; }

    // The list's contents and its tool tip (the icon view's, which follows the pointer).
    ZvFileListModel* Files() const { return files_; }
    QString ViewFilesToolTip() const { return listToolTip_; }
    int SortKey() const { return sortKey_; }
    Qt::SortOrder SortOrder() const { return sortOrder_; }
    void SortByColumn(int column);
    // The list shows the folder's names at once and reads the recordings' headers after, a
    // slice at a time between window events, under a busy cursor. True while some are unread.
    bool DetailsPending() const { return detailsPending_; }
    // Reads every header still unread now.
    void ReadAllDetails();
    // How long the first slice of header reading (before the list is shown) and each later one
    // may take, in milliseconds.
    void setDetailSlices(int firstMs, int laterMs) {
        firstSliceMs_ = firstMs;
        sliceMs_ = laterMs;
    }
    // The name of the file a row stands for, as the file system has it (bytes that need not be
    // UTF-8).
    std::string FileNameOfRow(int row) const;

    QComboBox* Drive1() const { return drives_; }
    ZDirList* Dir1() const { return dirs_; }
    QLabel* lFiles() const { return filesCaption_; }
    QStackedWidget* ViewFiles() const { return views_; }
    QTreeView* DetailsView() const { return details_; }
    QListView* IconView() const { return icons_; }
    QCheckBox* cAllFileTypes() const { return allTypes_; }
    QCheckBox* cFileDetails() const { return showDetails_; }
    QGroupBox* fNoOfTracks() const { return tracksFrame_; }
    QGroupBox* fSampleRate() const { return rateFrame_; }
    QComboBox* cNoOfTracks() const { return tracks_; }
    QComboBox* cSampleRate() const { return rates_; }
    QLineEdit* tFilename() const { return filename_; }
    QLineEdit* tTitle() const { return title_; }
    QLabel* lTitleCaption() const { return titleCaption_; }
    QPushButton* cCreate() const { return create_; }
    QPushButton* cCancel() const { return cancel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;
    void hideEvent(QHideEvent* event) override;

private:
    // fNewFile.cpp: modes, names and confirming.
    void Restore();
    void Confirm();
    bool CheckTarget(const std::string& path, const QString& name);
    void OnTitleChanged(const QString& text);
    void OnFilenameChanged(const QString& text);
    void OnDriveChanged(int index);
    void OnDirChanged(const QString& path);
    void SelectDriveOf(const QString& path);
    void FillDrives();
    bool AcceptsKey(QObject* box, const class QKeyEvent* key) const;

    // fNewFileList.cpp: the list, its views and tool tips, the layout switching.
    void BuildList();
    void FillFileList();
    void ApplyDetails(bool details);
    void UpdateToolTip(const QPoint& at);
    void ExpandDirectoryList(bool expand);
    void OnItemClicked(const QModelIndex& index);
    void ApplySort();
    // Reads headers for at most budgetMs milliseconds (all of them when negative).
    void ReadDetails(int budgetMs);
    void EndDetails();
    // No more headers read, the cursor as it was.
    void StopDetails();
    // The name of the listed file the box's text stands for, as on disk; empty when none.
    std::string ListedFileNamed(const std::string& typed) const;
    void OfferUntitledName();

    QComboBox* drives_;
    ZDirList* dirs_;
    QLabel* filesCaption_;
    QStackedWidget* views_;
    QTreeView* details_;
    QListView* icons_;
    ZvFileListModel* files_;
    QCheckBox* allTypes_;
    QCheckBox* showDetails_;
    QGroupBox* tracksFrame_;
    QGroupBox* rateFrame_;
    QComboBox* tracks_;
    QComboBox* rates_;
    QLineEdit* filename_;
    QLineEdit* title_;
    QLabel* titleCaption_;
    QPushButton* create_;
    QPushButton* cancel_;

    Mode mode_ = Mode::Open;
    QString pattern_ = QStringLiteral("*.zvw");
    QString folder_;
    QString listToolTip_;
    std::string openRecording_;
    int sortKey_ = ColName;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool suppress_ = false;
    bool titleTyped_ = false;
    bool fileNameTyped_ = false;

    // Headers still to read, from this row on (in the order shown).
    bool detailsPending_ = false;
    int nextUnread_ = 0;
    QTimer* detailsTimer_ = nullptr;
    bool busy_ = false;
    int firstSliceMs_;
    int sliceMs_;
    // The folder's names, as on disk.
    std::vector<std::string> listedNames_;
    // The name New offered, while the box still holds it.
    QString offeredName_;
};
