// Renders every control and picture of the recorder's face to PNG files, for review by eye:
//   tavelo_gallery OUTPUT_FOLDER
// Each picture list becomes one sheet (actual size above, enlarged below, numbered as the
// window numbers them); the controls and windows are grabbed as they paint themselves. A deck
// sheet puts the right-hand panel of the main window together at its real places. Exits
// non-zero when a picture cannot be made (a missing or unreadable resource).

#include "ui/controls/ZBarMeter.h"
#include "ui/controls/ZDeckPictures.h"
#include "ui/controls/ZHScrollbar.h"
#include "ui/controls/ZImageList.h"
#include "ui/controls/ZTwoWaySwitch.h"
#include "ui/presentation/ZvAppInfo.h"
#include "ui/presentation/ZvProduct.h"
#include "ui/presentation/fAbout.h"
#include "ui/presentation/fStartup.h"
#include "util/ZvGen.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <cstdio>

namespace {

QString g_out;
int g_failures = 0;

void Save(const QImage& image, const QString& name) {
    const QString path = g_out + QLatin1Char('/') + name + QStringLiteral(".png");
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(path));
        ++g_failures;
    }
}

void Save(const QPixmap& pixmap, const QString& name) {
    Save(pixmap.toImage(), name);
}

// The pictures in rows, each at its size with an enlarged copy beside it, numbered.
QImage Sheet(const QList<QPixmap>& pictures, int zoom,
             const QColor& background = QColor(192, 192, 192)) {
    QSize cell(0, 0);
    for (const auto& pm : pictures) cell = cell.expandedTo(pm.deviceIndependentSize().toSize());
    const QSize box(cell.width() * (zoom + 1) + 24, cell.height() * zoom + 24);
    const int columns = std::max(1, std::min<int>(pictures.size(), 1000 / box.width()));
    const int rows = (pictures.size() + columns - 1) / columns;
    QImage sheet(box.width() * columns + 8, box.height() * rows + 8, QImage::Format_RGB32);
    sheet.fill(background);
    QPainter p(&sheet);
    for (int i = 0; i < pictures.size(); ++i) {
        const QPixmap& pm = pictures[i];
        const QSize size = pm.deviceIndependentSize().toSize();
        const int x = 8 + (i % columns) * box.width(), y = 8 + (i / columns) * box.height();
        p.setPen(Qt::black);
        p.drawText(x, y + 12, QString::number(i + 1));
        p.drawPixmap(x + 14, y, pm);
        p.drawPixmap(QRect(x + 20 + size.width(), y, size.width() * zoom, size.height() * zoom),
                     pm);
    }
    return sheet;
}

QList<QPixmap> Pictures(const ZImageList* list) {
    QList<QPixmap> all;
    for (int i = 1; i <= list->Count(); ++i) {
        if (list->ListImage(i).isNull()) ++g_failures;
        all.append(list->ListImage(i));
    }
    return all;
}

void Meters() {
    QWidget strip;
    strip.resize(8 * 20, 60);
    strip.setAutoFillBackground(true);
    QPalette pal = strip.palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    strip.setPalette(pal);
    const int values[] = {0, 2999, 3000, 7000, 12000, 16384, 24000, 32767};
    for (int i = 0; i < 8; ++i) {
        ZBarMeter* m = NewTrackMeter(&strip);
        m->move(4 + i * 20, 4);
        m->setValue(values[i]);
        if (i == 0) m->setMeterEnabled(false);
    }
    Save(strip.grab().scaled(strip.size() * 4), QStringLiteral("meters-main-window-x4"));

    ZBarMeter linear;
    linear.resize(40, 200);
    linear.setValue(70);
    Save(linear.grab(), QStringLiteral("meter-linear-default"));
}

void Switches() {
    QWidget panel;
    panel.resize(260, 40);
    auto* list = ZDeckPictures::TransportKey(ZDeckPictures::Key::Play, &panel);
    const int looks[][2] = {{0, 0}, {1, 0}, {2, 0}, {1, 5}};
    for (int i = 0; i < 4; ++i) {
        auto* s = new ZTwoWaySwitch(&panel);
        s->setGeometry(4 + i * 50, 4, ZDeckPictures::kPlayKey.width(),
                       ZDeckPictures::kPlayKey.height());
        s->setImageOff(ZDeckPictures::KeyOff);
        s->setImageOn(looks[i][1] ? looks[i][1] : ZDeckPictures::KeyOn);
        s->setImageGrayed(ZDeckPictures::KeyGrayed);
        s->setImageDown(ZDeckPictures::KeyDown);
        s->setListImages(list);
        s->setValue(looks[i][0]);
    }
    Save(panel.grab().scaled(panel.size() * 3), QStringLiteral("switch-widgets-play-x3"));

    ZTwoWaySwitch fills;
    fills.resize(40, 20);
    fills.setValue(1);
    Save(fills.grab(), QStringLiteral("switch-fill-on"));

    ZHScrollbar bar;
    bar.resize(200, 20);
    Save(bar.grab(), QStringLiteral("hscrollbar"));
}

void PictureLists() {
    QObject owner;
    Save(Sheet(Pictures(ZDeckPictures::SmallSwitches(&owner)), 6), QStringLiteral("list-small"));
    Save(Sheet(Pictures(ZDeckPictures::WideSwitches(&owner)).mid(0, 12), 3, QColor(90, 90, 96)),
         QStringLiteral("list-wide"));
    Save(Sheet(Pictures(ZDeckPictures::WideSwitches(&owner)).mid(12), 3, QColor(90, 90, 96)),
         QStringLiteral("list-wide-down"));
    Save(Sheet(Pictures(ZDeckPictures::TransportKey(ZDeckPictures::Key::Stop, &owner)), 3,
               QColor(90, 90, 96)),
         QStringLiteral("list-stop"));
    Save(Sheet(Pictures(ZDeckPictures::TransportKey(ZDeckPictures::Key::Record, &owner)), 3,
               QColor(90, 90, 96)),
         QStringLiteral("list-rec"));
    Save(Sheet(Pictures(ZDeckPictures::TransportKey(ZDeckPictures::Key::Play, &owner)), 3,
               QColor(90, 90, 96)),
         QStringLiteral("list-play"));
    Save(Sheet(Pictures(ZDeckPictures::ProtectTab(&owner)), 3), QStringLiteral("list-protect-tab"));
    Save(Sheet(Pictures(ZDeckPictures::SmallSwitches(&owner, 2.0)), 3),
         QStringLiteral("list-small-hidpi"));

    Save(ZDeckPictures::CassettePicture(ZDeckPictures::Cassette::LogoAlone),
         QStringLiteral("cassette-logo-alone"));
    Save(ZDeckPictures::CassettePicture(ZDeckPictures::Cassette::Cassette),
         QStringLiteral("cassette"));
    Save(ZDeckPictures::CassettePicture(ZDeckPictures::Cassette::CassetteAndLogo),
         QStringLiteral("cassette-and-logo"));
    Save(ZDeckPictures::CassettePicture(ZDeckPictures::Cassette::CassetteAndLogo, 3.0),
         QStringLiteral("cassette-and-logo-x3"));
    Save(ZDeckPictures::BackgroundTile(), QStringLiteral("tile"));
    Save(ZDeckPictures::ProductPicture(1, QSize(154, 63)), QStringLiteral("product-1"));
    Save(ZDeckPictures::ProductPicture(3, QSize(154, 63)), QStringLiteral("product-3"));
}

void Drawing() {
    QImage image(300, 160, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    QPainter p(&image);
    const QPixmap tile = ZDeckPictures::BackgroundTile();
    QImage tiled(200, 90, QImage::Format_RGB32);
    {
        QPainter t(&tiled);
        ZvGen::Tile(tile, t, tiled.size());
        t.setPen(Qt::white);
        t.setFont(QFont(QString(), 8));
        t.drawText(
            QRect(4, 4, 192, 82), Qt::TextWordWrap,
            QStringLiteral("PLAY button. Begins either playback or recording, depending on the "
                           "setting of the REC button (to it's immediate left)."));
    }
    p.drawImage(10, 10, tiled);
    ZvGen::Control3D(p, QRect(230, 20, 50, 20));
    ZvGen::Control3DRaise(p, QRect(230, 60, 50, 20));
    ZvGen::ControlLight3D(p, QRect(230, 100, 50, 20));
    p.end();
    Save(image.scaled(image.size() * 2), QStringLiteral("drawing-tile-bevels-x2"));

    QImage gradients(240, 120, QImage::Format_RGB32);
    gradients.fill(Qt::white);
    QPainter g(&gradients);
    double r = 0, gr = 120, b = 230;
    g.setViewport(0, 0, 80, 120);
    g.setWindow(0, 0, 80, 120);
    ZvGen::VertGradient(g, QSize(80, 120), r, gr, b, 20, 12);
    g.setViewport(80, 0, 80, 120);
    ZvGen::RedGradient(g, QSize(80, 120));
    g.setViewport(160, 0, 80, 120);
    int red = 40, green = 0;
    ZvGen::BlueGradient(g, QSize(80, 120), red, green);
    g.end();
    Save(gradients, QStringLiteral("drawing-gradients"));
}

void Windows() {
    ZvProduct product;
    ZvAppInfo app = ZvAppInfo::Program();
    product.ShowStartupApp(app);
    Save(product.Startup()->grab(), QStringLiteral("window-splash"));
    product.ClearStartup();

    fAbout about(app);
    about.show();
    for (int page = 0; page < 3; ++page) {
        Save(about.grab(), QStringLiteral("window-about-page%1").arg(page));
        about.cNext()->click();
    }
    about.LoadRightsDocument(QStringLiteral("/nonexistent/rights.html"));
    about.cPrev()->click();
    Save(about.grab(), QStringLiteral("window-about-rights-missing"));
}

// The right-hand side of the main window at its real places (pixels: twips / 15): the protect
// tab, the cassette, the title and the tiled transport panel; and two track strips.
void Deck() {
    QWidget deck;
    deck.resize(640, 480);
    deck.setAutoFillBackground(true);
    QPalette pal = deck.palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    deck.setPalette(pal);

    QObject lists;
    auto* small = ZDeckPictures::SmallSwitches(&lists);
    auto* wide = ZDeckPictures::WideSwitches(&lists);
    auto* stop = ZDeckPictures::TransportKey(ZDeckPictures::Key::Stop, &lists);
    auto* rec = ZDeckPictures::TransportKey(ZDeckPictures::Key::Record, &lists);
    auto* play = ZDeckPictures::TransportKey(ZDeckPictures::Key::Play, &lists);
    auto* tab = ZDeckPictures::ProtectTab(&lists);

    auto place = [&](ZImageList* list, QWidget* parent, QRect r, int on, int off, int value,
                     int down = 0) {
        auto* s = new ZTwoWaySwitch(parent);
        s->setGeometry(r);
        s->setImageOn(on);
        s->setImageOff(off);
        s->setImageDown(down);
        s->setListImages(list);
        s->setValue(value);
        return s;
    };

    place(tab, &deck, QRect(424, 50, 74, 23), ZDeckPictures::TabRecordable,
          ZDeckPictures::TabProtected, 0);
    auto* cassette = new QLabel(&deck);
    cassette->setGeometry(426, 78, 191, 108);
    cassette->setPixmap(ZDeckPictures::CassettePicture(ZDeckPictures::Cassette::CassetteAndLogo));
    auto* title = new QLabel(QStringLiteral("my First Song2"), &deck);
    title->setGeometry(425, 194, 193, 20);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("background: black; color: white; font: bold 10pt;"));

    // The transport panel with its tiled background.
    struct Tiled : QWidget {
        using QWidget::QWidget;
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            ZvGen::Tile(ZDeckPictures::BackgroundTile(), p, size());
        }
    };
    auto* panel = new Tiled(&deck);
    panel->setGeometry(418, 224, 209, 243);
    auto caption = [&](const QString& text, QRect r, QColor c) {
        auto* l = new QLabel(text, panel);
        l->setGeometry(r);
        l->setStyleSheet(QStringLiteral("color: %1; font: bold 8pt;").arg(c.name()));
    };
    caption(QStringLiteral("Record"), QRect(12, 70, 50, 14), QColor(192, 0, 0));
    caption(QStringLiteral("Playback"), QRect(56, 70, 60, 14), QColor(0, 0, 192));
    place(stop, panel, QRect(130, 86, 71, 32), 2, 1, 0, 3);
    place(rec, panel, QRect(12, 86, 32, 32), 2, 1, 1, 3);
    place(play, panel, QRect(56, 86, 43, 32), 5, 1, 1, 3);
    const int wideOn[] = {2, 6, 4, 8, 12, 10};
    const int wideOff[] = {1, 5, 3, 7, 11, 9};
    const int wideValue[] = {1, 1, 0, 1, 1, 0};
    for (int i = 0; i < 6; ++i)
        place(wide, panel, QRect(16 + (i % 2) * 96, 132 + (i / 2) * 30, 80, 22), wideOn[i],
              wideOff[i], wideValue[i]);
    place(small, panel, QRect(12, 10, 16, 16), 3, 1, 1, 5);
    auto* msg = new QLabel(QStringLiteral("Recording.."), panel);
    msg->setGeometry(6, 216, 197, 20);
    msg->setAlignment(Qt::AlignCenter);
    msg->setStyleSheet(QStringLiteral("color: rgb(224,224,224); font: 9pt;"));

    // Two track strips on the left.
    for (int n = 0; n < 4; ++n) {
        const int w = 51, x = n * w;
        auto* number = new QLabel(QString::number(n + 1), &deck);
        number->setGeometry(x, 50, w, 14);
        number->setAlignment(Qt::AlignCenter);
        number->setStyleSheet(QStringLiteral("font: bold 8pt;"));
        place(small, &deck, QRect(x + 18, 69, 16, 16), 4, 2, 0, 6)
            ->setImageGrayed(ZDeckPictures::SelectorGrayed);
        place(small, &deck, QRect(x + 18, 92, 16, 16), 3, 1, 0, 5)
            ->setImageGrayed(ZDeckPictures::SelectorGrayed);
        ZBarMeter* meter = NewTrackMeter(&deck);
        meter->move(x + 20, 144);
        meter->setValue(n == 3 ? 0 : 6000 + n * 9000);
        if (n == 3) meter->setMeterEnabled(false);
    }
    // The selectors of the strips: track 1 recording, 1 and 2 playing, track 4 beyond the
    // recording (grayed).
    const auto selectors = deck.findChildren<ZTwoWaySwitch*>();
    int track = 0;
    for (auto* s : selectors) {
        if (s->ListImages() != small || s->parentWidget() != &deck) continue;
        const bool record = s->ImageOn() == ZDeckPictures::RecordOn;
        const int n = track++ / 2;
        s->setValue(n == 3 ? 2 : (record ? (n == 0 ? 1 : 0) : (n < 2 ? 1 : 0)));
    }
    Save(deck.grab(), QStringLiteral("deck"));
    Save(deck.grab(QRect(400, 40, 240, 440)).scaled(480, 880), QStringLiteral("deck-right-x2"));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tavelo_gallery OUTPUT_FOLDER\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    PictureLists();
    Meters();
    Switches();
    Drawing();
    Windows();
    Deck();
    if (g_failures) std::fprintf(stderr, "%d pictures could not be made\n", g_failures);
    return g_failures ? 1 : 0;
}
