#include "ui/dialogs/fNewFile.h"

#include "engine/ZvWaveMultitrack.h"
#include "startup/ZvSettings.h"
#include "storage/WaveFileHeader.h"
#include "ui/dialogs/ZDirList.h"
#include "ui/dialogs/ZvDialogLook.h"
#include "ui/dialogs/ZvFileNames.h"
#include "ui/dialogs/ZvPrompter.h"
#include "ui/dialogs/ZvWindowHost.h"
#include "util/ZvGen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStorageInfo>
#include <sys/stat.h>

using zvlook::Tw;
using zvlook::TwRect;

namespace {

// The text split over two lines at the space that makes the longer line shortest, when it
// does not fit on one line beside a check box's indicator.
QString WrappedCaption(const QString& text, const QFont& font, int width) {
    const QFontMetrics fm(font);
    const int room = width - 22;
    if (fm.horizontalAdvance(text) <= room) return text;
    int best = -1, bestWidth = INT_MAX;
    for (int i = text.indexOf(QLatin1Char(' ')); i >= 0;
         i = text.indexOf(QLatin1Char(' '), i + 1)) {
        const int w =
            std::max(fm.horizontalAdvance(text.left(i)), fm.horizontalAdvance(text.mid(i + 1)));
        if (w < bestWidth) {
            bestWidth = w;
            best = i;
        }
    }
    if (best < 0) return text;
    return text.left(best) + QLatin1Char('\n') + text.mid(best + 1);
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& text, const QRect& place,
                    const QString& tip) {
    auto* c = new QCheckBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(place);
    c->setText(WrappedCaption(text, c->font(), place.width()));
    c->setToolTip(tip);
    return c;
}

QLabel* Caption(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->move(Tw(left), Tw(top));
    l->adjustSize();
    return l;
}

QGroupBox* ListFrame(QWidget* parent, const char* name, const QString& caption, const QRect& place,
                     QComboBox* list) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QLatin1String(name));
    frame->setGeometry(place);
    list->setParent(frame);
    list->setGeometry(8, place.height() - 29, place.width() - 16, 21);
    return frame;
}

bool SameFile(const struct stat& a, const std::string& other) {
    struct stat b {};
    return !other.empty() && ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

fNewFile::fNewFile(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fNewFile"));
    zvlook::MakeDeckDialog(this);
    setModal(true);
    setFixedSize(Tw(7965), Tw(6735));

    drives_ = new QComboBox(this);
    drives_->setObjectName(QStringLiteral("Drive1"));
    drives_->setGeometry(TwRect(210, 180, 5745, 315));
    Caption(this, "Label3", QStringLiteral("Directory Path"), 240, 570);
    dirs_ = new ZDirList(this);
    dirs_->setGeometry(TwRect(210, 810, 5745, 1215));
    filesCaption_ = Caption(this, "lFiles", QStringLiteral("Zvwave Files"), 240, 2130);
    BuildList();

    allTypes_ = CheckBox(this, "cAllFileTypes", QStringLiteral("Show all file types"),
                         TwRect(6330, 1920, 1305, 465),
                         QStringLiteral("Shows all file types, not just ZvWave files"));
    showDetails_ = CheckBox(this, "cFileDetails", QStringLiteral("Show file details"),
                            TwRect(6330, 2400, 1305, 465),
                            QStringLiteral("Shows file details (e.g. Sample Rate, etc..)"));

    tracks_ = new QComboBox;
    tracks_->setObjectName(QStringLiteral("cNoOfTracks"));
    rates_ = new QComboBox;
    rates_->setObjectName(QStringLiteral("cSampleRate"));
    tracksFrame_ = ListFrame(this, "fNoOfTracks", QStringLiteral("No Of Tracks"),
                             TwRect(6180, 3090, 1635, 795), tracks_);
    rateFrame_ = ListFrame(this, "fSampleRate", QStringLiteral("Sample Rate"),
                           TwRect(6180, 4080, 1635, 795), rates_);
    rateFrame_->hide();

    Caption(this, "Label2", QStringLiteral("Filename"), 240, 5790);
    filename_ = new QLineEdit(QStringLiteral("default.zvw"), this);
    filename_->setObjectName(QStringLiteral("tFilename"));
    filename_->setGeometry(TwRect(1140, 5730, 4815, 315));
    filename_->setToolTip(QStringLiteral(
        "Filename to use. For ZvWave files the extension is ignored and always set to ZVW. "
        "(Enter this first to generate title automatically)"));
    titleCaption_ = Caption(this, "lTitleCaption", QStringLiteral("Title"), 240, 6240);
    titleCaption_->hide();
    title_ = new QLineEdit(this);
    title_->setObjectName(QStringLiteral("tTitle"));
    title_->setGeometry(TwRect(1140, 6180, 4815, 315));
    title_->setToolTip(
        QStringLiteral("Title. (Enter this first to generate filename automatically)"));
    // What the recording's header holds of a title.
    title_->setMaxLength(static_cast<int>(kHeaderTextLength));
    title_->hide();

    create_ = new QPushButton(QStringLiteral("Create"), this);
    create_->setObjectName(QStringLiteral("cCreate"));
    create_->setGeometry(TwRect(6240, 5640, 1500, 340));
    create_->setAutoDefault(false);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cCancel"));
    cancel_->setGeometry(TwRect(6240, 6060, 1500, 340));
    cancel_->setDefault(true);

    connect(tracks_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) NoOfTracks = tracks_->currentText().toInt();
    });
    connect(rates_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) SampleRate = rates_->currentText().toInt();
    });
    tracks_->addItems({"1", "2", "3", "4"});
    tracks_->setCurrentIndex(tracks_->count() - 1);
    rates_->addItems({"11025", "22050", "32000", "44100"});
    rates_->setCurrentIndex(rates_->count() - 1);

    connect(title_, &QLineEdit::textChanged, this, &fNewFile::OnTitleChanged);
    connect(filename_, &QLineEdit::textChanged, this, &fNewFile::OnFilenameChanged);
    connect(allTypes_, &QCheckBox::toggled, this, [this](bool all) {
        if (suppress_) return;
        pattern_ = all ? QStringLiteral("*.*") : QStringLiteral("*.zvw");
        FillFileList();
    });
    connect(showDetails_, &QCheckBox::toggled, this, &fNewFile::ApplyDetails);
    connect(drives_, &QComboBox::currentIndexChanged, this, &fNewFile::OnDriveChanged);
    connect(dirs_, &ZDirList::PathChanged, this, &fNewFile::OnDirChanged);
    connect(create_, &QPushButton::clicked, this, &fNewFile::Confirm);
    connect(cancel_, &QPushButton::clicked, this, &fNewFile::reject);

    for (QWidget* box : {static_cast<QWidget*>(filename_), static_cast<QWidget*>(title_)})
        box->installEventFilter(this);
    setMouseTracking(true);
    filename_->setMouseTracking(true);
    dirs_->viewport()->setMouseTracking(true);
    dirs_->viewport()->installEventFilter(this);

    FillDrives();
    {
        QScopedValueRollback<bool> quiet(suppress_, true);
        const QString home = QFileInfo(Q(ApplicationDirectory())).isDir()
                                 ? Q(ApplicationDirectory())
                                 : QDir::homePath();
        if (!dirs_->setPath(home)) dirs_->setPath(QDir::rootPath());
        folder_ = dirs_->Path();
        SelectDriveOf(folder_);
    }
    ZvGen::CentreForm(this);
}

fNewFile::~fNewFile() {
    StopDetails();
}

void fNewFile::hideEvent(QHideEvent* event) {
    // A chooser put away reads no more headers, and leaves no busy cursor behind.
    StopDetails();
    QDialog::hideEvent(event);
}

void fNewFile::FillDrives() {
    QScopedValueRollback<bool> quiet(suppress_, true);
    drives_->clear();
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) continue;
        const QString root = volume.rootPath();
        if (QFileInfo(root).isDir() && !roots.contains(root)) roots << root;
    }
    if (!roots.contains(QDir::rootPath())) roots << QDir::rootPath();
    roots.sort();
    for (const QString& root : roots) drives_->addItem(root, root);
}

void fNewFile::SelectDriveOf(const QString& path) {
    QScopedValueRollback<bool> quiet(suppress_, true);
    QString root = QStorageInfo(path).rootPath();
    if (root.isEmpty()) root = QDir::rootPath();
    int at = drives_->findData(root);
    if (at < 0) {
        drives_->addItem(root, root);
        at = drives_->count() - 1;
    }
    drives_->setCurrentIndex(at);
}

void fNewFile::ShowNew() {
    Prepare(Mode::New);
    exec();
}

void fNewFile::ShowOpen() {
    Prepare(Mode::Open);
    exec();
}

void fNewFile::ShowMixdown() {
    Prepare(Mode::Mixdown);
    exec();
}

void fNewFile::ShowBrowse() {
    Prepare(Mode::Browse);
    exec();
}

void fNewFile::Prepare(Mode mode) {
    mode_ = mode;
    const bool creating = mode == Mode::New;
    for (QWidget* w : {static_cast<QWidget*>(tracksFrame_), static_cast<QWidget*>(rateFrame_),
                       static_cast<QWidget*>(titleCaption_), static_cast<QWidget*>(title_)})
        w->setVisible(creating);
    QString caption, button;
    switch (mode) {
    case Mode::New:
        caption = QStringLiteral(" - Create a new zvwave file and open it");
        button = QStringLiteral("Create");
        break;
    case Mode::Open:
        caption = QStringLiteral("- Find an existing zvwave file and open it");
        button = QStringLiteral("Open");
        break;
    case Mode::Mixdown:
        caption = QStringLiteral("- Create a new mixdown file and write to it");
        button = QStringLiteral("Create Mixdown");
        break;
    case Mode::Browse:
        caption = QStringLiteral("- Browse for existing Zv Wave files");
        button = QStringLiteral("Browse");
        break;
    }
    setWindowTitle(ApplicationTitle() + caption);
    create_->setText(button);
    if (mode == Mode::Mixdown) {
        pattern_ = QStringLiteral("*.*");
        filesCaption_->setText(QStringLiteral("All files"));
        {
            QScopedValueRollback<bool> quiet(suppress_, true);
            allTypes_->setChecked(true);
        }
        filename_->setText(QStringLiteral("default.pcm"));
    } else {
        pattern_ = QStringLiteral("*.zvw");
        filesCaption_->setText(QStringLiteral("ZvWave files"));
        QScopedValueRollback<bool> quiet(suppress_, true);
        allTypes_->setChecked(false);
    }
    filesCaption_->adjustSize();
    Restore();
    FillFileList();
    if (mode == Mode::New) OfferUntitledName();
}

void fNewFile::OfferUntitledName() {
    // Only while the box holds what was offered: a name the user typed stays.
    if (!offeredName_.isEmpty() && filename_->text() != offeredName_) return;
    offeredName_ =
        QStringLiteral("untitled%1.zvw").arg(NextUntitledNumber(listedNames_));
    QScopedValueRollback<bool> quiet(suppress_, true);
    filename_->setText(offeredName_);
}

void fNewFile::Restore() {
    ZvGen::SelectItemInListBox(rates_, GetSetting("Defaults", "SampleRate", "44100"), -1);
    ZvGen::SelectItemInListBox(tracks_, GetSetting("Defaults", "NoOfTracks", "4"), -1);
    {
        QScopedValueRollback<bool> quiet(suppress_, true);
        const QString stored = Q(GetSetting("Current", "Directory", ApplicationDirectory()));
        // A saved folder that is gone or cannot be read leaves the lists where they were.
        if (dirs_->setPath(stored)) {
            SelectDriveOf(dirs_->Path());
            folder_ = dirs_->Path();
        }
        showDetails_->setChecked(GetSwitchSetting("Current", "FileDetails", false));
    }
    ApplyDetails(showDetails_->isChecked());
}

void fNewFile::OnDriveChanged(int index) {
    if (suppress_ || index < 0) return;
    // A drive that cannot be read leaves the directory list as it is.
    dirs_->setPath(drives_->itemData(index).toString());
    dirs_->Refresh();
}

void fNewFile::OnDirChanged(const QString& path) {
    if (suppress_) return;
    folder_ = path;
    SelectDriveOf(path);
    FillFileList();
    if (mode_ == Mode::New) OfferUntitledName();
    SaveSetting("Current", "Directory", path.toStdString());
}

void fNewFile::OnTitleChanged(const QString& text) {
    if (suppress_) return;
    if (TrimSpaces(text.toStdString()).empty()) {
        titleTyped_ = false;
        return;
    }
    if (fileNameTyped_) return;
    titleTyped_ = true;
    QScopedValueRollback<bool> quiet(suppress_, true);
    filename_->setText(Q(FileNameFromTitle(text.toStdString())));
}

void fNewFile::OnFilenameChanged(const QString& text) {
    if (suppress_) return;
    if (TrimSpaces(text.toStdString()).empty()) {
        fileNameTyped_ = false;
        return;
    }
    if (titleTyped_) return;
    fileNameTyped_ = true;
    QScopedValueRollback<bool> quiet(suppress_, true);
    title_->setText(Q(TitleFromFileName(text.toStdString())));
}

bool fNewFile::AcceptsKey(QObject* box, const QKeyEvent* key) const {
    // Shortcuts (select all, copy, cut, paste, undo, redo) edit as in any text box; what they
    // bring in is checked when the name is confirmed.
    if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) return true;
    // Keys that type nothing (arrows, Delete, Tab, Escape) edit or move as usual.
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Delete:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        break;
    }
    const QString text = key->text();
    if (text.isEmpty()) return true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool letterOrDigit =
            (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        const bool dot = box == filename_ && u == '.';
        if (!letterOrDigit && u != ' ' && !dot) return false;
    }
    return true;
}

void fNewFile::reject() {
    Cancel = true;
    QDialog::reject();
}

bool fNewFile::CheckTarget(const std::string& path, const QString& name) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return true; // a new file
    if (!S_ISREG(st.st_mode)) {
        Prompter().Message(
            this, QStringLiteral(
                      "%1 is not a regular file and cannot be used. Please choose another name.")
                      .arg(name));
        return false;
    }
    if (mode_ != Mode::New && mode_ != Mode::Mixdown) return true;
    ZvWaveMultitrack engine(&WindowHost());
    const auto details = ReadRecordingDetails(engine, path);
    if (mode_ == Mode::Mixdown) {
        if (SameFile(st, openRecording_)) {
            Prompter().Message(
                this, QStringLiteral(
                          "%1 is the recording that is open. A mixdown cannot be written over the "
                          "recording it reads; please choose another name.")
                          .arg(name));
            return false;
        }
        if (details) {
            Prompter().Message(
                this, QStringLiteral(
                          "%1 is a recording. A mixdown is never written over a recording; please "
                          "choose another name.")
                          .arg(name));
            return false;
        }
    } else if (details && details->ProtectTab) {
        Prompter().Message(
            this,
            QStringLiteral(
                "%1 is a protected recording and cannot be replaced by a new one. Please choose "
                "another name.")
                .arg(name));
        return false;
    }
    return Prompter().Ask(this, QStringLiteral("File %1 already exists - overwrite?").arg(name));
}

void fNewFile::Confirm() {
    const std::string typed = TrimSpaces(filename_->text().toStdString());
    // A file chosen from the list is the file on disk, whatever its name's letter case or
    // bytes: "TAKE.ZVW" is not "TAKE.zvw" here. A new recording is always named ".zvw".
    std::string listed;
    if (mode_ == Mode::Open || mode_ == Mode::Browse || mode_ == Mode::Mixdown) {
        listed = ListedFileNamed(typed);
        // A mixdown given a recording's row text means a new file of that name, not the
        // recording.
        if (mode_ == Mode::Mixdown && ZvGen::ParseExt(listed) == "zvw") listed.clear();
    }
    const std::string stem = mode_ == Mode::Mixdown ? typed : TrimSpaces(ZvGen::ParsePrefix(typed));
    if (stem.empty() && listed.empty()) {
        Prompter().Message(this, QStringLiteral("Please enter a name for the file."));
        return;
    }
    const std::string chosen =
        !listed.empty() ? listed : (mode_ == Mode::Mixdown ? stem : stem + ".zvw");
    if (chosen.size() > kMaxFileNameBytes) {
        Prompter().Message(
            this, QStringLiteral("\"%1\" is too long for a file name: with its extension a name "
                                 "may have at most %2 bytes. Please choose a shorter one.")
                      .arg(Q(chosen))
                      .arg(kMaxFileNameBytes));
        return;
    }
    if (!IsPlainFileName(chosen)) {
        Prompter().Message(
            this,
            QStringLiteral(
                "\"%1\" cannot be used as a file name. A name must not contain \"%2\" or control "
                "characters, and must not begin with a dot.")
                .arg(Q(stem))
                .arg(QChar(QDir::separator())));
        return;
    }
    const std::string title = TrimSpaces(title_->text().toStdString());
    if (mode_ == Mode::New && HasControlCharacter(title)) {
        Prompter().Message(
            this, QStringLiteral("The title must not contain control characters such as tabs or "
                                 "line breaks. Please correct it."));
        return;
    }
    const std::string folder = QFile::encodeName(dirs_->Path()).toStdString();
    if (!CheckTarget(ZvGen::PathSlash(folder) + chosen,
                     QString::fromUtf8(chosen.data(), static_cast<qsizetype>(chosen.size()))))
        return;
    Filename = chosen;
    Dirname = folder;
    Cancel = false;
    Title = title;
    accept();
}
