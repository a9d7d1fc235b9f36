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

#include <QCheckBox>
#include <QDir>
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
#include <QStandardItemModel>
#include <QToolTip>
#include <QTreeView>
#include <cmath>

using zvlook::Tw;

namespace {

constexpr int kKeyRole = Qt::UserRole + 1;
constexpr int kSortRole = Qt::UserRole + 2;
const QString kNoDetail = QStringLiteral(" - ");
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

QStandardItem* Cell(const QString& text, const QVariant& sortValue) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    item->setData(sortValue, kSortRole);
    return item;
}

} // namespace

std::optional<ZvRecordingDetails> ReadRecordingDetails(ZvWaveMultitrack& engine,
                                                       const std::string& path) {
    // Only a regular file is read: opening a pipe or a device could wait for ever.
    if (!QFileInfo(QString::fromStdString(path)).isFile()) return std::nullopt;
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

QString GeneralDateText(double automationDate) {
    // Days since 30 December 1899; the fraction is the time of day, whatever the sign.
    if (!std::isfinite(automationDate) || automationDate < -657434.0 || automationDate >= 2958466.0)
        return kNoDetail;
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
    files_ = new QStandardItemModel(0, 6, this);
    files_->setHorizontalHeaderLabels({"Name", "Date", "Tracks", "Rate", "Protect", "Author"});
    files_->setSortRole(kSortRole);

    views_ = new QStackedWidget(this);
    views_->setObjectName(QStringLiteral("ViewFiles"));
    views_->setGeometry(zvlook::TwRect(210, 2400, 5745, 3165));

    icons_ = new QListView;
    icons_->setObjectName(QStringLiteral("ViewFilesIcons"));
    icons_->setModel(files_);
    icons_->setViewMode(QListView::IconMode);
    icons_->setIconSize(QSize(32, 32));
    icons_->setGridSize(QSize(92, 60));
    icons_->setWordWrap(true);
    icons_->setUniformItemSizes(true);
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
}

void fNewFile::FillFileList() {
    files_->removeRows(0, files_->rowCount());
    if (folder_.isEmpty()) return;
    const qreal ratio = devicePixelRatioF();
    const QIcon recordingIcon =
        FileIcon("pictures/recording-small.svg", "pictures/recording-large.svg", ratio);
    const QIcon otherIcon = FileIcon("pictures/file-small.svg", "pictures/file-large.svg", ratio);
    const QFileInfoList entries =
        QDir(folder_).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    const std::string folder = ZvGen::PathSlash(folder_.toStdString());
    ZvWaveMultitrack engine(&WindowHost());
    for (const QFileInfo& info : entries) {
        const QString name = info.fileName();
        if (!info.isFile() || !MatchesPattern(name, pattern_)) continue;
        const std::string n = name.toStdString();
        QList<QStandardItem*> row;
        if (ZvGen::ParseExt(n) != "zvw") {
            row << Cell(name, name.toLower());
            row.front()->setIcon(otherIcon);
            for (int c = ColDate; c <= ColAuthor; ++c)
                row << Cell(kNoDetail, c == ColProtect || c == ColAuthor ? QVariant(QString())
                                                                         : QVariant(-1.0));
        } else {
            const QString prefix = QString::fromStdString(ZvGen::ParsePrefix(n));
            row << Cell(prefix, prefix.toLower());
            row.front()->setIcon(recordingIcon);
            if (const auto d = ReadRecordingDetails(engine, folder + n)) {
                row << Cell(GeneralDateText(d->DateCreated), d->DateCreated)
                    << Cell(QString::number(d->NoOfTracks), double(d->NoOfTracks))
                    << Cell(QString::number(d->SampleRate), double(d->SampleRate))
                    << Cell(d->ProtectTab ? QStringLiteral("True") : QStringLiteral("False"),
                            d->ProtectTab ? QStringLiteral("True") : QStringLiteral("False"))
                    << Cell(QString::fromStdString(d->Author),
                            QString::fromStdString(d->Author).toLower());
            } else {
                for (int c = ColDate; c <= ColAuthor; ++c)
                    row << Cell(kNoDetail, c == ColProtect || c == ColAuthor ? QVariant(QString())
                                                                             : QVariant(-1.0));
            }
        }
        row.front()->setData(name, kKeyRole);
        files_->appendRow(row);
    }
    ApplySort();
    // Every detail readable in full; the list scrolls sideways when they need the room.
    for (int c = ColName; c < ColAuthor; ++c) details_->resizeColumnToContents(c);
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
    details_->header()->setSortIndicator(sortKey_, sortOrder_);
}

void fNewFile::ApplyDetails(bool details) {
    views_->setCurrentWidget(details ? static_cast<QWidget*>(details_)
                                     : static_cast<QWidget*>(icons_));
    SaveSwitchSetting("Current", "FileDetails", details);
}

void fNewFile::OnItemClicked(const QModelIndex& index) {
    if (!index.isValid()) return;
    filename_->setText(files_->item(index.row(), ColName)->text());
}

void fNewFile::UpdateToolTip(const QPoint& at) {
    const QModelIndex index = icons_->indexAt(at);
    QString tip;
    if (!index.isValid()) {
        tip = kListTip;
    } else {
        const std::string key =
            files_->item(index.row(), ColName)->data(kKeyRole).toString().toStdString();
        if (ZvGen::ParseExt(key) != "zvw") {
            tip = QStringLiteral("Not a Zv Wave file");
        } else {
            ZvWaveMultitrack engine(&WindowHost());
            const auto d =
                ReadRecordingDetails(engine, ZvGen::PathSlash(folder_.toStdString()) + key);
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
