#pragma once

// The splash window shown while the program starts: the product picture, the version and a
// one-line rights notice. Frameless, off the task bar, centred on the screen.

#include <QWidget>

class QLabel;

class fStartup : public QWidget {
    Q_OBJECT
public:
    explicit fStartup(QWidget* parent = nullptr);

    void setVersionText(const QString& text);
    QLabel* lVersion() const { return version_; }
    QLabel* lRights() const { return rights_; }

private:
    QLabel* version_;
    QLabel* rights_;
};
