// The chooser's file list: the folder's files that match the pattern, each recording with the
// details of its header, shown as icons or as rows of details, sorted by a column.

#include "engine/ZvWaveMultitrack.h"
#include "startup/ZvSettings.h"
#include "ui/controls/ZDeckPictures.h"
#include "ui/dialogs/ZDirList.h"
#include "ui/dialogs/ZvDialogLook.h"
#include "ui/dialogs/ZvWindowHost.h"
#include "ui/dialogs/fNewFile.h"
#include "util/ZvGen.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using zvlook::Tw;

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Headers are read in slices this long between window events; the first slice is longer, so a
// folder of a few hundred recordings is shown whole at once.
constexpr int kFirstSliceMs = 150;
constexpr int kSliceMs = 20;
const QString kNoDate = QStringLiteral(" - ");
const QString kListTip = QStringLiteral("File Display Window");

QIcon FileIcon(const char* small, const char* large, qreal ratio) {
    QIcon icon;
    icon.addPixmap(ZDeckPictures::SvgPicture(QLatin1String(small), QSize(16, 16), ratio));
    icon.addPixmap(ZDeckPictures::SvgPicture(QLatin1String(large), QSize(32, 32), ratio));
    return icon;
}

QString TimeFormatWithSeconds(const QLocale& locale) {
    // The long format names the time zone in some locales; the list has no room for it.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

bool MatchesPattern(const QString& name, const QString& pattern) {
    // "*.*" means every file, as it always has on the platform the format comes from.
    if (pattern == QStringLiteral("*.*")) return true;
    static QString lastPattern;
    static QRegularExpression re;
    if (pattern != lastPattern) {
        lastPattern = pattern;
        re = QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    }
    return re.match(name).hasMatch();
}

// Every item of the icon view gets a whole cell of the grid: its icon on top, its name below on
// up to two lines, the second shortened in the middle when the name needs more still. (With
// items of one size the view would otherwise give every item the room the first one's name
// needs.)
class WholeNameDelegate : public QStyledItemDelegate {
public:
    WholeNameDelegate(QSize cell, QObject* parent) : QStyledItemDelegate(parent), cell_(cell) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return cell_;
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QWidget* view = opt.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, view);
        const QRect r = opt.rect;
        const QSize icon = opt.decorationSize;
        opt.icon.paint(painter, QRect(r.x() + (r.width() - icon.width()) / 2, r.y() + 2,
                                      icon.width(), icon.height()));
        const QRect text = r.adjusted(2, icon.height() + 4, -2, -1);
        const QFontMetrics fm(opt.font);
        const QString name = opt.text;
        QString first = name, second;
        if (fm.horizontalAdvance(name) > text.width()) {
            // As much as fits on the first line, the rest on the second.
            int fits = 1;
            while (fits < name.size() && fm.horizontalAdvance(name.left(fits + 1)) <= text.width())
                ++fits;
            first = name.left(fits);
            second = fm.elidedText(name.mid(fits), Qt::ElideMiddle, text.width());
        }
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(QPalette::Normal, opt.state & QStyle::State_Selected
                                                              ? QPalette::HighlightedText
                                                              : QPalette::Text));
        const int line = fm.lineSpacing();
        painter->drawText(QRect(text.x(), text.y(), text.width(), line),
                          Qt::AlignHCenter | Qt::AlignTop, first);
        if (!second.isEmpty())
            painter->drawText(QRect(text.x(), text.y() + line, text.width(), line),
                              Qt::AlignHCenter | Qt::AlignTop, second);
        painter->restore();
    }

private:
    QSize cell_;
};

// The regular files of a folder (a link to one counts), by the names the file system has for
// them: bytes, UTF-8 or not. Hidden files are not offered, as in the folder list.
std::vector<std::string> RegularFilesIn(const QString& folder) {
    std::vector<std::string> names;
    const QByteArray path = QFile::encodeName(folder);
    const int dirFd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return names;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.front() == '.') continue;
        // The entry's own type when the file system tells it; a link is followed.
        if (entry->d_type != DT_REG) {
            if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
            struct stat st {};
            if (::fstatat(dirFd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        }
        names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace

std::optional<ZvRecordingDetails> ReadRecordingDetails(ZvWaveMultitrack& engine,
                                                       const std::string& path) {
    // Only a regular file is read: opening a pipe or a device could wait for ever.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    engine.setRecordingFileName(path);
    int tracks = 0;
    if (!engine.ValidateHeader(tracks)) return std::nullopt;
    try {
        engine.LoadWaveFileHeader();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return ZvRecordingDetails{engine.DateCreated(), engine.NoOfTracks(), engine.SampleRate(),
                              engine.ProtectTab(), engine.Author()};
}

namespace {

// Days since 30 December 1899 from the year 100 to the year 9999: what a creation date can be.
bool IsDate(double automationDate) {
    return std::isfinite(automationDate) && automationDate >= -657434.0 &&
           automationDate < 2958466.0;
}

} // namespace

double DateSortValue(double automationDate) {
    return IsDate(automationDate) ? automationDate : -kInfinity;
}

QString GeneralDateText(double automationDate) {
    // Days since 30 December 1899; the fraction is the time of day, whatever the sign.
    if (!IsDate(automationDate)) return kNoDate;
    const double whole = std::trunc(automationDate);
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(whole));
    const auto ms =
        std::min<long long>(std::llround(std::fabs(automationDate - whole) * 86400000.0), 86399999);
    const QTime time = QTime(0, 0).addMSecs(static_cast<int>(ms));
    const QLocale locale;
    return locale.toString(date, QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(time, TimeFormatWithSeconds(locale));
}

void fNewFile::BuildList() {
    files_ = new ZvFileListModel(this);

    views_ = new QStackedWidget(this);
    views_->setObjectName(QStringLiteral("ViewFiles"));
    views_->setGeometry(zvlook::TwRect(210, 2400, 5745, 3165));

    icons_ = new QListView;
    icons_->setObjectName(QStringLiteral("ViewFilesIcons"));
    icons_->setModel(files_);
    icons_->setViewMode(QListView::IconMode);
    icons_->setIconSize(QSize(32, 32));
    icons_->setGridSize(QSize(96, 70));
    icons_->setWordWrap(true);
    icons_->setTextElideMode(Qt::ElideMiddle);
    // Items of one size keep a folder of thousands quick to lay out; the delegate makes that
    // size the whole cell.
    icons_->setUniformItemSizes(true);
    icons_->setItemDelegate(new WholeNameDelegate(QSize(92, 66), icons_));
    icons_->setMovement(QListView::Static);
    icons_->setResizeMode(QListView::Adjust);
    icons_->setSelectionMode(QAbstractItemView::SingleSelection);
    icons_->setEditTriggers(QAbstractItemView::NoEditTriggers);

    details_ = new QTreeView;
    details_->setObjectName(QStringLiteral("ViewFilesDetails"));
    details_->setModel(files_);
    details_->setRootIsDecorated(false);
    details_->setItemsExpandable(false);
    details_->setUniformRowHeights(true);
    details_->setIconSize(QSize(16, 16));
    details_->setSelectionMode(QAbstractItemView::SingleSelection);
    details_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    details_->header()->setSectionsClickable(true);
    details_->header()->setSortIndicatorShown(true);
    details_->header()->setStretchLastSection(true);
    const int widths[] = {96, 118, 44, 48, 50, 90};
    for (int c = 0; c < 6; ++c) details_->setColumnWidth(c, widths[c]);

    views_->addWidget(icons_);
    views_->addWidget(details_);
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(icons_), static_cast<QAbstractItemView*>(details_)}) {
        view->setToolTip(kListTip);
        view->viewport()->setMouseTracking(true);
        view->viewport()->installEventFilter(this);
        connect(view, &QAbstractItemView::clicked, this, &fNewFile::OnItemClicked);
    }
    listToolTip_ = kListTip;
    connect(details_->header(), &QHeaderView::sectionClicked, this, &fNewFile::SortByColumn);
    detailsTimer_ = new QTimer(this);
    detailsTimer_->setInterval(0);
    connect(detailsTimer_, &QTimer::timeout, this, [this] { ReadDetails(std::max(1, sliceMs_)); });
    firstSliceMs_ = kFirstSliceMs;
    sliceMs_ = kSliceMs;
}

void fNewFile::FillFileList() {
    // Headers of the list being replaced are no longer wanted.
    StopDetails();
    listedNames_.clear();
    if (folder_.isEmpty()) {
        files_->SetFiles({}, {}, {});
        EndDetails();
        return;
    }
    QApplication::setOverrideCursor(Qt::BusyCursor);
    busy_ = true;
    const qreal ratio = devicePixelRatioF();
    listedNames_ = RegularFilesIn(folder_);
    std::vector<ZvFileListModel::Row> rows;
    rows.reserve(listedNames_.size());
    for (const std::string& n : listedNames_) {
        // A name that is not UTF-8 is shown with a replacement character and kept as it is.
        const QString name = QString::fromUtf8(n.data(), static_cast<qsizetype>(n.size()));
        if (!MatchesPattern(name, pattern_)) continue;
        ZvFileListModel::Row row;
        row.name = n;
        row.recording = ZvGen::ParseExt(n) == "zvw";
        row.text = row.recording ? QString::fromUtf8(ZvGen::ParsePrefix(n).c_str()) : name;
        rows.push_back(std::move(row));
    }
    files_->SetFiles(std::move(rows),
                     FileIcon("pictures/recording-small.svg", "pictures/recording-large.svg", ratio),
                     FileIcon("pictures/file-small.svg", "pictures/file-large.svg", ratio));
    // By name at once; by a detail once the details are in.
    if (sortKey_ == ColName) ApplySort();
    nextUnread_ = 0;
    detailsPending_ = true;
    ReadDetails(firstSliceMs_);
    if (DetailsPending()) detailsTimer_->start();
}

void fNewFile::ReadDetails(int budgetMs) {
    QElapsedTimer clock;
    clock.start();
    const std::string folder = ZvGen::PathSlash(QFile::encodeName(folder_).toStdString());
    ZvWaveMultitrack engine(&WindowHost());
    int first = -1, last = -1;
    while (budgetMs < 0 || clock.elapsed() < budgetMs) {
        const int r = files_->NextUnread(nextUnread_);
        if (r < 0) {
            detailsPending_ = false;
            break;
        }
        nextUnread_ = r + 1;
        files_->SetDetails(r, ReadRecordingDetails(engine, folder + files_->At(r).name));
        first = first < 0 ? r : std::min(first, r);
        last = std::max(last, r);
    }
    // One change for the views to follow per slice, not one per header.
    files_->DetailsChanged(first, last);
    if (!DetailsPending()) EndDetails();
}

void fNewFile::ReadAllDetails() {
    if (DetailsPending()) ReadDetails(-1);
}

void fNewFile::EndDetails() {
    StopDetails();
    if (sortKey_ != ColName) ApplySort();
    // Every detail readable in full; the list scrolls sideways when they need the room.
    for (int c = ColName; c < ColAuthor; ++c) details_->resizeColumnToContents(c);
}

void fNewFile::StopDetails() {
    if (detailsTimer_) detailsTimer_->stop();
    detailsPending_ = false;
    if (busy_) {
        QApplication::restoreOverrideCursor();
        busy_ = false;
    }
}

std::string fNewFile::FileNameOfRow(int row) const {
    return row >= 0 && row < files_->rowCount() ? files_->At(row).name : std::string();
}

std::string fNewFile::ListedFileNamed(const std::string& typed) const {
    // A recording's row shows its name without ".zvw"; any other file's row its whole name.
    std::string other;
    for (int r = 0; r < files_->rowCount(); ++r) {
        if (files_->At(r).text.toStdString() != typed) continue;
        if (files_->At(r).recording) return files_->At(r).name;
        if (other.empty()) other = files_->At(r).name;
    }
    return other;
}

void fNewFile::SortByColumn(int column) {
    if (column < ColName || column > ColAuthor) return;
    // A second click on the same column turns the order round.
    if (column == sortKey_)
        sortOrder_ = sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
        sortOrder_ = Qt::AscendingOrder;
    sortKey_ = column;
    ApplySort();
}

void fNewFile::ApplySort() {
    files_->sort(sortKey_, sortOrder_);
    // Rows have moved: look for unread headers from the top again.
    nextUnread_ = 0;
    details_->header()->setSortIndicator(sortKey_, sortOrder_);
}

void fNewFile::ApplyDetails(bool details) {
    views_->setCurrentWidget(details ? static_cast<QWidget*>(details_)
                                     : static_cast<QWidget*>(icons_));
    SaveSwitchSetting("Current", "FileDetails", details);
}

void fNewFile::OnItemClicked(const QModelIndex& index) {
    if (!index.isValid()) return;
    filename_->setText(files_->At(index.row()).text);
}

void fNewFile::UpdateToolTip(const QPoint& at) {
    const QModelIndex index = icons_->indexAt(at);
    QString tip;
    if (!index.isValid()) {
        tip = kListTip;
    } else {
        const std::string key = FileNameOfRow(index.row());
        if (ZvGen::ParseExt(key) != "zvw") {
            tip = QStringLiteral("Not a Zv Wave file");
        } else {
            ZvWaveMultitrack engine(&WindowHost());
            const auto d =
                ReadRecordingDetails(engine, ZvGen::PathSlash(QFile::encodeName(folder_).toStdString()) + key);
            tip = d ? QStringLiteral("Created: %1, %2 Tracks, %3Hz, %4, Author: %5")
                          .arg(GeneralDateText(d->DateCreated))
                          .arg(d->NoOfTracks)
                          .arg(d->SampleRate)
                          .arg(d->ProtectTab ? QStringLiteral("Protected")
                                             : QStringLiteral("Recordable"))
                          .arg(QString::fromStdString(d->Author))
                    : QStringLiteral("Old version of, or corrupted, Zv Wave file");
        }
    }
    if (tip == listToolTip_) return;
    listToolTip_ = tip;
    icons_->setToolTip(tip);
    if (QToolTip::isVisible())
        QToolTip::showText(icons_->viewport()->mapToGlobal(at), tip, icons_->viewport());
}

void fNewFile::ExpandDirectoryList(bool expand) {
    const int height = expand ? Tw(2340) : Tw(1215);
    if (dirs_->height() == height) return;
    dirs_->resize(dirs_->width(), height);
    filesCaption_->move(filesCaption_->x(), expand ? Tw(3300) : Tw(2130));
    views_->setGeometry(views_->x(), expand ? Tw(3540) : Tw(2400), views_->width(),
                        expand ? Tw(2025) : Tw(3165));
}

bool fNewFile::eventFilter(QObject* watched, QEvent* event) {
    const bool overList = watched == icons_->viewport() || watched == details_->viewport();
    switch (event->type()) {
    case QEvent::MouseMove:
        if (watched == dirs_->viewport()) {
            ExpandDirectoryList(true);
        } else if (watched == this || watched == filename_ || overList) {
            ExpandDirectoryList(false);
        }
        if (watched == icons_->viewport() && !showDetails_->isChecked())
            UpdateToolTip(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::ToolTip:
        if (overList) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), listToolTip_,
                               static_cast<QWidget*>(watched));
            return true;
        }
        break;
    case QEvent::KeyPress:
        if ((watched == filename_ || watched == title_) &&
            !AcceptsKey(watched, static_cast<QKeyEvent*>(event)))
            return true;
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
