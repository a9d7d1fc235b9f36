#pragma once

// The file chooser's list: one row a file of the folder, each recording with what its header
// says (date, tracks, rate, protection, author) once that has been read. Built for folders of
// tens of thousands: rows are filled in one go, headers are read into them later, and sorting
// moves rows without looking anything up.

#include <QAbstractTableModel>
#include <QIcon>

#include <optional>
#include <string>
#include <vector>

// What the chooser shows of a recording's header.
struct ZvRecordingDetails {
    double DateCreated = 0;
    int NoOfTracks = 0;
    int SampleRate = 0;
    bool ProtectTab = false;
    std::string Author;
};

class ZvFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColName, ColDate, ColTracks, ColRate, ColProtect, ColAuthor, ColumnCount };
    // The file's name as the file system has it (bytes, UTF-8 or not), as a QByteArray.
    static constexpr int FileNameRole = Qt::UserRole + 1;

    struct Row {
        std::string name; // as on disk
        QString text;     // shown: a recording's name without ".zvw", any other file's whole
        bool recording = false;
        bool read = false; // its header has been looked at
        std::optional<ZvRecordingDetails> details;
    };

    explicit ZvFileListModel(QObject* parent = nullptr);

    // Replaces every row; headers unread.
    void SetFiles(std::vector<Row> rows, QIcon recordingIcon, QIcon otherIcon);
    const Row& At(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    // The first row (in the order shown) whose header is unread, from `from` on; -1 if none.
    int NextUnread(int from) const;
    // What the header of row said (nullopt: not a valid recording's). Tells no view: call
    // DetailsChanged for the rows set, once.
    void SetDetails(int row, std::optional<ZvRecordingDetails> details);
    void DetailsChanged(int firstRow, int lastRow);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QString Text(const Row& row, int column) const;
    std::vector<Row> rows_;
    QIcon recordingIcon_;
    QIcon otherIcon_;
};
