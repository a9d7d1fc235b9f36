/*
 * Shows a folder as an indented list: its ancestors from the root, the folder itself, then its
 * subfolders one level deeper. Items carry their full path and depth; the delegate turns depth
 * into indent, and activating an item feeds its path back to setPath. That checks and stores the
 * folder, then has Fill rebuild the list from path_.
 */
#include "ui/dialogs/ZDirList.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kLevelRole = Qt::UserRole + 2;
constexpr int kIndent = 10;

// Each folder is drawn one step to the right of the folder that holds it.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem shifted(option);
        // At 10 pixels a level, an item at level 3 starts 30 pixels in.
        shifted.rect.setLeft(option.rect.left() + kIndent * index.data(kLevelRole).toInt());
        QStyledItemDelegate::paint(painter, shifted, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += kIndent * index.data(kLevelRole).toInt();
        return size;
    }
};

QString CleanFolder(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

ZDirList::ZDirList(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("Dir1"));
    setUniformItemSizes(true);
    setIconSize(QSize(16, 16));
    setItemDelegate(new IndentDelegate(this));
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { setPath(item->data(kPathRole).toString()); });
}

// A refused path returns false and leaves the current folder and list as they were.
bool ZDirList::setPath(const QString& path) {
    if (path.isEmpty()) return false;
    const QString folder = CleanFolder(path);
    const QFileInfo info(folder);
    // On Unix a folder needs execute permission to be entered, not just read permission.
    if (!info.isDir() || !info.isReadable() || !info.isExecutable()) return false;
    const bool changed = folder != path_;
    path_ = folder;
    Fill();
    // Emitted after Fill, so a handler finds the new list; setting the same folder again only
    // refills it.
    if (changed) emit PathChanged(path_);
    return true;
}

void ZDirList::Refresh() {
    // An empty path would make QDir list the working directory.
    if (!path_.isEmpty()) Fill();
}

void ZDirList::Fill() {
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);

    // The chain of folders from the root down to the current one.
    QStringList chain;
    // For /a/b this gives /, /a, /a/b at levels 0 to 2, so the subfolders get level 3.
    for (QDir d(path_);;) {
        chain.prepend(d.absolutePath());
        if (d.isRoot() || !d.cdUp()) break;
    }
    int level = 0;
    QListWidgetItem* current = nullptr;
    for (const QString& folder : chain) {
        // A root has no file name, so its path is shown instead.
        const QString name = QDir(folder).isRoot() ? folder : QFileInfo(folder).fileName();
        auto* item = new QListWidgetItem(open, name, this);
        item->setData(kPathRole, folder);
        item->setData(kLevelRole, level);
        current = item;
        ++level;
    }
    const QFileInfoList children =
        QDir(path_).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& child : children) {
        auto* item = new QListWidgetItem(closed, child.fileName(), this);
        item->setData(kPathRole, QDir::cleanPath(child.absoluteFilePath()));
        item->setData(kLevelRole, level);
    }
    if (current) {
        setCurrentItem(current);
        scrollToItem(current);
    }
}
