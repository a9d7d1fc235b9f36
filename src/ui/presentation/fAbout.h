#pragma once

// The about window: the product's pictures, name, version, rights line and comments, and
// three pages turned with Prev and Next: a thank-you note, the rights document, and where
// to reach the developers. Modal, closed with OK.

#include "ui/presentation/ZvAppInfo.h"

#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTextBrowser;

class fAbout : public QDialog {
    Q_OBJECT
public:
    explicit fAbout(const ZvAppInfo& app, QWidget* parent = nullptr);

    // Shown on the rights page when the rights document cannot be read.
    static const QString& RightsNotice();
    // Loads the rights document into its page; shows RightsNotice() and returns false when
    // the file cannot be read.
    bool LoadRightsDocument(const QString& path);

    // Where "System Info..." says that there is none; a message box when not set.
    void setMessagePrompter(std::function<void(const std::string&)> prompter) {
        prompter_ = std::move(prompter);
    }

    int PageIndex() const;
    QPushButton* cPrev() const { return prev_; }
    QPushButton* cNext() const { return next_; }
    QPushButton* Command1() const { return ok_; }
    QPushButton* cmdSysInfo() const { return sysInfo_; }
    QTextBrowser* RightsBox() const { return rightsBox_; }
    QLabel* lVersion() const { return version_; }
    QLabel* lProductName() const { return productName_; }
    QLabel* lComments() const { return comments_; }
    QLabel* lRights() const { return rightsLine_; }
    // The product picture in front: 1 or 3.
    int FrontPicture() const { return frontPicture_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowPage(int index);

    QStackedWidget* pages_;
    QPushButton* prev_;
    QPushButton* next_;
    QPushButton* ok_;
    QPushButton* sysInfo_;
    QTextBrowser* rightsBox_;
    QLabel* version_;
    QLabel* productName_;
    QLabel* comments_;
    QLabel* rightsLine_;
    QLabel* image1_;
    QLabel* image3_;
    int frontPicture_ = 1;
    std::function<void(const std::string&)> prompter_;
};
