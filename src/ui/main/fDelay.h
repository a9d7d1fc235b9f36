#pragma once

// The countdown before a recording or an overdub: the seconds left in large figures and a
// "Start Now" button. The main window runs the countdown; this window only shows it and takes
// the user's answer: "Start Now" ends it at once and the pass begins, closing the window (or
// Escape) calls the pass off.

#include <QDialog>

class QLabel;
class QPushButton;

class fDelay : public QDialog {
    Q_OBJECT
public:
    explicit fDelay(QWidget* parent = nullptr);

    // "Start Now" was pressed: the pass begins without waiting for the rest of the count.
    bool Cancelled = false;
    // The window was closed: the pass is called off.
    bool Closed = false;

    // Shows n with the pattern "###": nothing for 0.
    void ShowCount(int n);

    QLabel* lCounter() const { return counter_; }
    QPushButton* Command1() const { return startNow_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QLabel* counter_;
    QPushButton* startNow_;
};
