#pragma once

// The directory list of the file chooser: the folders from the root down to the current one,
// each indented one step further, then the current folder's own folders. Opening an entry
// (double-click or Enter) makes it the current folder. Hidden folders are not offered.

#include <QListWidget>

class ZDirList : public QListWidget {
    Q_OBJECT
public:
    explicit ZDirList(QWidget* parent = nullptr);

    // The current folder: "/" for the root, no trailing separator for any other.
    QString Path() const { return path_; }
    // False, changing nothing, when the path is not a folder that can be read.
    bool setPath(const QString& path);
    // Reads the current folder's folders again.
    void Refresh();

signals:
    void PathChanged(const QString& path);

private:
    void Fill();
    QString path_;
};
