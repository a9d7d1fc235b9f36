/*
 * Lays out the about window at fixed pixel places and handles its few actions. The constructor
 * builds the pictures, texts, stacked pages and buttons, then loads the rights document into its
 * page. Prev and Next turn pages through ShowPage, which keeps the index in range, and each
 * disables itself at its end of the stack. Clicks on the pictures arrive through eventFilter,
 * which brings the hidden one forward.
 */
#include "ui/presentation/fAbout.h"

#include "ui/controls/ZDeckPictures.h"
#include "ui/presentation/ZvProduct.h"
#include "util/ZvGen.h"
#include "util/ZvResources.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <algorithm>

namespace {

const QColor kBackground(207, 230, 246);
const QColor kDarkText(64, 64, 64);
constexpr const char* kRightsDocument = "rights/TaveloLiteRights.html";

QFont Font(qreal points, bool bold = true) {
    QFont f; // the system's sans-serif
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Changes one role in a copy of the widget's palette, so its other colours stay as they are.
void SetTextColour(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    w->setPalette(pal);
}

// The parent owns the label and deletes it, so callers may ignore the returned pointer.
QLabel* Label(QWidget* parent, const QRect& place, const QString& text, const QFont& font,
              Qt::Alignment align = Qt::AlignCenter) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(place);
    l->setFont(font);
    l->setAlignment(align);
    l->setWordWrap(true);
    return l;
}

QLabel* Heading(QWidget* page, const QString& text) {
    QLabel* h = Label(page, QRect(8, 4, 349, 22), text, Font(12), Qt::AlignLeft | Qt::AlignVCenter);
    SetTextColour(h, QColor(0, 0, 192));
    return h;
}

// Both pictures get this same rectangle, so one hides the other. The one-pixel frame on each side
// leaves 154 by 63 of the 156 by 65, which is the size the constructor asks the pictures for.
QLabel* Picture(QWidget* parent, const QPixmap& pixmap) {
    auto* l = new QLabel(parent);
    l->setGeometry(16, 16, 156, 65);
    l->setFrameShape(QFrame::Box);
    l->setLineWidth(1);
    l->setPixmap(pixmap);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

QFrame* Line(QWidget* parent, int y, const QColor& colour) {
    auto* line = new QFrame(parent);
    line->setGeometry(9, y, 456, 1);
    // A plain QFrame has no shape to draw; the filled background is what makes the line visible.
    // The constructor puts a grey one directly above a white one, which looks like a groove.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, colour);
    line->setPalette(pal);
    return line;
}

} // namespace

const QString& fAbout::RightsNotice() {
    static const QString notice = QStringLiteral(
        "TaveloLite is copyright \u00A9 the TaveloLite developers. All rights reserved.");
    return notice;
}

// The window flags ask for a title bar without the usual buttons.
fAbout::fAbout(const ZvAppInfo& app, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("fAbout"));
    // The children have absolute places and no layout moves them, so the window must not be
    // resized.
    setFixedSize(477, 329);
    setModal(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(Font(8.25));

    ZvGen::CentreForm(this);
    setWindowTitle(ZvProduct::AboutCaption(app.ProductName, app.Major, app.Minor, app.Revision));

    const QSize pictureSize(154, 63);
    // Created first on purpose: later siblings lie on top, so picture 1 starts in front, as the
    // initial value of frontPicture_ says.
    image3_ = Picture(this, ZDeckPictures::ProductPicture(3, pictureSize, devicePixelRatioF()));
    image1_ = Picture(this, ZDeckPictures::ProductPicture(1, pictureSize, devicePixelRatioF()));
    // A QLabel has no clicked signal, so mouse presses are caught by this window's eventFilter.
    image1_->installEventFilter(this);
    image3_->installEventFilter(this);

    productName_ = Label(this, QRect(184, 10, 277, 27), app.ProductName, Font(18));
    SetTextColour(productName_, QColor(0, 0, 128));
    version_ = Label(this, QRect(184, 41, 277, 19),
                     ZvProduct::VersionText(app.Major, app.Minor, app.Revision), Font(8.25));
    SetTextColour(version_, kDarkText);
    rightsLine_ = Label(this, QRect(184, 65, 277, 19), app.LegalCopyright, Font(8.25, false));
    comments_ = Label(this, QRect(184, 88, 277, 41), app.Comments, Font(8.25));
    SetTextColour(comments_, kDarkText);

    Line(this, 130, QColor(128, 128, 128));
    Line(this, 131, QColor(255, 255, 255));

    pages_ = new QStackedWidget(this);
    pages_->setGeometry(6, 134, 365, 153);

    // Made without a parent; addWidget below hands the page over to the stack, which then owns it.
    // The other two pages work the same way.
    auto* thanks = new QWidget;
    Heading(thanks, QStringLiteral("Thank you for .."));
    Label(thanks, QRect(8, 30, 349, 118),
          QStringLiteral(
              "... choosing TaveloLite for your recordings. We hope it serves your music well: "
              "catch an idea the moment it comes, build it up track by track, and mix it down "
              "when it is ready.\n\nIf you have thoughts on how TaveloLite could serve you "
              "better, we would like to hear them (see the last page)."),
          Font(8.25, false), Qt::AlignLeft | Qt::AlignTop);
    pages_->addWidget(thanks);

    auto* rights = new QWidget;
    Heading(rights, QStringLiteral("Rights Information"));
    rightsBox_ = new QTextBrowser(rights);
    rightsBox_->setGeometry(30, 30, 323, 117);
    // A click on a link must not replace the document in this small box, which offers no way back.
    rightsBox_->setOpenLinks(false);
    rightsBox_->setFont(Font(8.25, false));
    pages_->addWidget(rights);

    auto* contact = new QWidget;
    Heading(contact, QStringLiteral("Contact"));
    auto* details = new QFrame(contact);
    details->setGeometry(30, 30, 323, 117);
    details->setFrameShape(QFrame::StyledPanel);
    details->setFrameShadow(QFrame::Sunken);
    Label(details, QRect(8, 6, 307, 105),
          QStringLiteral(
              "The TaveloLite developers\n\nQuestions, problems and ideas are welcome through the "
              "project's issue tracker. Please say which version you use (shown above) and "
              "which sound card you record with."),
          Font(8.25, false), Qt::AlignLeft | Qt::AlignTop);
    pages_->addWidget(contact);
    pages_->setCurrentIndex(0);

    prev_ = new QPushButton(QStringLiteral("Prev"), this);
    prev_->setGeometry(198, 302, 67, 19);
    // The first page is in front at the start, so there is nothing before it.
    prev_->setEnabled(false);
    next_ = new QPushButton(QStringLiteral("Next"), this);
    next_->setGeometry(280, 302, 67, 19);
    // Wider than the layout's 80 pixels, which were measured for a narrower font than the
    // sans-serif here; they keep their right edge.
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setGeometry(374, 146, 92, 23);
    ok_->setDefault(true);
    sysInfo_ = new QPushButton(QStringLiteral("&System Info..."), this);
    sysInfo_->setGeometry(374, 182, 92, 23);

    // From page 1, Next shows page 2 and disables itself, since 2 is the last index of three
    // pages. That number is fixed here, so adding a page means changing it. Prev is enabled each
    // time, as a step forward always leaves a page behind.
    connect(next_, &QPushButton::clicked, this, [this] {
        ShowPage(PageIndex() + 1);
        if (PageIndex() >= 2) next_->setEnabled(false);
        prev_->setEnabled(true);
    });
    connect(prev_, &QPushButton::clicked, this, [this] {
        ShowPage(PageIndex() - 1);
        if (PageIndex() <= 0) prev_->setEnabled(false);
        next_->setEnabled(true);
    });
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    // The prompter is read at the moment of the click, so one set after construction still takes
    // effect.
    connect(sysInfo_, &QPushButton::clicked, this,
            [this] { ZvGen::ShowSystemInfo(this, prompter_); });

    // Must come after rightsBox_ has been made. The result can be ignored, because a failed load
    // puts the short notice on the page.
    LoadRightsDocument(QString::fromStdString(FindProgramResource(kRightsDocument)));
}

int fAbout::PageIndex() const {
    return pages_->currentIndex();
}

void fAbout::ShowPage(int index) {
    // With three pages, -1 becomes 0 and 3 becomes 2.
    pages_->setCurrentIndex(std::clamp(index, 0, pages_->count() - 1));
}

bool fAbout::LoadRightsDocument(const QString& path) {
    QFile file(path);
    QByteArray content;
    // An empty path, a file that does not open and an empty file all leave the content empty, so
    // one test below covers them.
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) content = file.readAll();
    if (content.isEmpty()) {
        rightsBox_->setPlainText(RightsNotice());
        return false;
    }
    const QString text = QString::fromUtf8(content);
    // Lower case lets "RIGHTS.HTM" count as HTML. Other files are shown as plain text, so angle
    // brackets in them appear as written.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        rightsBox_->setHtml(text);
    else
        rightsBox_->setPlainText(text);
    return true;
}

bool fAbout::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && (watched == image1_ || watched == image3_)) {
        // Clicking the picture in front brings the other one forward.
        QLabel* other = watched == image1_ ? image3_ : image1_;
        // Only the stacking order changes; both labels stay visible to Qt. The number is noted
        // below because the order is not read back.
        other->raise();
        frontPicture_ = other == image1_ ? 1 : 3;
        // The press is used up here; other events go on to QDialog.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
