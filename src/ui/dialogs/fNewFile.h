#pragma once

// The file chooser: a folder and a file name for a new recording (with its title, number of
// tracks and sample rate), for opening a recording, or for the file a mixdown writes. Its
// list reads each recording's header, so the user sees each one's date, shape, protection and
// author before choosing.
//
// A caller makes the dialog, calls one Show method (modal; it returns when the dialog has
// hidden itself), reads the results and destroys the dialog. Cancel is true unless a name was
// confirmed; closing the window by its frame or with Escape is a cancel.

#include <QDialog>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;
class ZDirList;
class ZvWaveMultitrack;

// What the chooser shows of a recording's header.
struct ZvRecordingDetails {
    double DateCreated = 0;
    int NoOfTracks = 0;
    int SampleRate = 0;
    bool ProtectTab = false;
    std::string Author;
};
// The header of the regular file at path, when it is a valid recording's.
std::optional<ZvRecordingDetails> ReadRecordingDetails(ZvWaveMultitrack& engine,
                                                       const std::string& path);
// A creation date as the list shows it: the system's short date and the time with seconds.
QString GeneralDateText(double automationDate);

class fNewFile : public QDialog {
    Q_OBJECT
public:
    enum class Mode { New = 1, Open = 2, Mixdown = 3, Browse = 4 };
    enum Column { ColName, ColDate, ColTracks, ColRate, ColProtect, ColAuthor };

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
    QStandardItemModel* Files() const { return files_; }
    QString ViewFilesToolTip() const { return listToolTip_; }
    int SortKey() const { return sortKey_; }
    Qt::SortOrder SortOrder() const { return sortOrder_; }
    void SortByColumn(int column);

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

    QComboBox* drives_;
    ZDirList* dirs_;
    QLabel* filesCaption_;
    QStackedWidget* views_;
    QTreeView* details_;
    QListView* icons_;
    QStandardItemModel* files_;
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
};
