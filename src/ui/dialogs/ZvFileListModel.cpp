#include "ui/dialogs/ZvFileListModel.h"

#include "ui/dialogs/fNewFile.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

const QString kNoDetail = QStringLiteral(" - ");

// What a column sorts by: a number, or a text without regard to letter case. A file without
// details sorts before every recording that has them.
struct SortKey {
    double number = 0;
    QString text;
};

} // namespace

ZvFileListModel::ZvFileListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ZvFileListModel::SetFiles(std::vector<Row> rows, QIcon recordingIcon, QIcon otherIcon) {
    beginResetModel();
    rows_ = std::move(rows);
    recordingIcon_ = std::move(recordingIcon);
    otherIcon_ = std::move(otherIcon);
    // Only recordings have a header to read.
    for (Row& r : rows_) r.read = !r.recording;
    endResetModel();
}

int ZvFileListModel::NextUnread(int from) const {
    for (int r = std::max(0, from); r < rowCount(); ++r)
        if (!rows_[static_cast<std::size_t>(r)].read) return r;
    return -1;
}

void ZvFileListModel::SetDetails(int row, std::optional<ZvRecordingDetails> details) {
    Row& r = rows_[static_cast<std::size_t>(row)];
    r.read = true;
    r.details = std::move(details);
}

void ZvFileListModel::DetailsChanged(int firstRow, int lastRow) {
    if (firstRow < 0 || lastRow < firstRow) return;
    emit dataChanged(index(firstRow, ColDate), index(lastRow, ColAuthor), {Qt::DisplayRole});
}

int ZvFileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ZvFileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString ZvFileListModel::Text(const Row& r, int column) const {
    if (column == ColName) return r.text;
    if (!r.read) return {};
    if (!r.details) return kNoDetail;
    const ZvRecordingDetails& d = *r.details;
    switch (column) {
    case ColDate:
        return GeneralDateText(d.DateCreated);
    case ColTracks:
        return QString::number(d.NoOfTracks);
    case ColRate:
        return QString::number(d.SampleRate);
    case ColProtect:
        return d.ProtectTab ? QStringLiteral("True") : QStringLiteral("False");
    case ColAuthor:
        return QString::fromStdString(d.Author);
    default:
        return {};
    }
}

QVariant ZvFileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& r = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return Text(r, index.column());
    case Qt::DecorationRole:
        if (index.column() == ColName) return r.recording ? recordingIcon_ : otherIcon_;
        return {};
    case FileNameRole:
        return QByteArray::fromStdString(r.name);
    default:
        return {};
    }
}

QVariant ZvFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const names[] = {"Name", "Date", "Tracks", "Rate", "Protect", "Author"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromLatin1(names[section]);
}

void ZvFileListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount) return;
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    std::vector<SortKey> keys(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        const ZvRecordingDetails* d = r.details ? &*r.details : nullptr;
        SortKey& k = keys[i];
        switch (column) {
        case ColName:
            k.text = r.text.toLower();
            break;
        case ColDate:
            k.number = d ? DateSortValue(d->DateCreated) : kNone;
            break;
        case ColTracks:
            k.number = d ? d->NoOfTracks : kNone;
            break;
        case ColRate:
            k.number = d ? d->SampleRate : kNone;
            break;
        case ColProtect:
            k.text = d ? (d->ProtectTab ? QStringLiteral("True") : QStringLiteral("False")) : QString();
            break;
        case ColAuthor:
            k.text = d ? QString::fromStdString(d->Author).toLower() : QString();
            break;
        }
    }
    const bool byText = column == ColName || column == ColProtect || column == ColAuthor;
    std::vector<int> order_(rows_.size());
    std::iota(order_.begin(), order_.end(), 0);
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        const SortKey& x = keys[static_cast<std::size_t>(order == Qt::AscendingOrder ? a : b)];
        const SortKey& y = keys[static_cast<std::size_t>(order == Qt::AscendingOrder ? b : a)];
        return byText ? x.text < y.text : x.number < y.number;
    });

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> newRow(rows_.size());
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    for (std::size_t at = 0; at < order_.size(); ++at) {
        newRow[static_cast<std::size_t>(order_[at])] = static_cast<int>(at);
        sorted.push_back(std::move(rows_[static_cast<std::size_t>(order_[at])]));
    }
    rows_ = std::move(sorted);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before)
        after << index(newRow[static_cast<std::size_t>(i.row())], i.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
