/*
 * Builds the splash window: a picture over the whole area, with the version and rights texts on
 * top. The constructor sets up everything, including a first version text that setVersionText can
 * replace at any time. Showing and closing are left to the owner.
 */
#include "ui/presentation/fStartup.h"

#include "ui/controls/ZDeckPictures.h"
#include "ui/presentation/ZvAppInfo.h"
#include "util/ZvGen.h"

#include <QLabel>
#include <QPalette>

fStartup::fStartup(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), version_(new QLabel(this)),
      rights_(new QLabel(this)) {
    setObjectName(QStringLiteral("fStartup"));
    setFixedSize(467, 259);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(228, 228, 244));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* picture = new QLabel(this);
    // Reads the window's own size, so it must follow setFixedSize.
    picture->setGeometry(rect());
    picture->setPixmap(ZDeckPictures::SplashPicture(size(), devicePixelRatioF()));
    picture->lower(); // the texts lie on the picture

    version_->setObjectName(QStringLiteral("lVersion"));
    version_->setGeometry(18, 224, 103, 17);
    version_->setAlignment(Qt::AlignCenter);
    version_->setText(QStringLiteral("Version 1.0"));
    // A copy of the label's palette with grey text; the rights label below reuses it so both
    // match.
    QPalette grey = version_->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    version_->setPalette(grey);

    rights_->setObjectName(QStringLiteral("lRights"));
    rights_->setGeometry(0, 242, 467, 15);
    rights_->setAlignment(Qt::AlignCenter);
    QFont small = rights_->font();
    small.setPointSizeF(7);
    rights_->setFont(small);
    rights_->setPalette(grey);
    rights_->setText(ZvAppInfo::Program().LegalCopyright +
                     QStringLiteral(". All rights reserved."));

    ZvGen::CentreForm(this);
}

void fStartup::setVersionText(const QString& text) {
    version_->setText(text);
}
