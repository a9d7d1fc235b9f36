// Renders every control and picture of the recorder's face to PNG files, for review by eye:
//   tavelo_gallery OUTPUT_FOLDER
// Each picture list becomes one sheet (actual size above, enlarged below, numbered as the
// window numbers them); the controls and windows are grabbed as they paint themselves. A deck
// sheet puts the main window's parts together at their real places. Pictures with a ratio
// argument are drawn at ratios 1 and 2 ("-x1", "-x2"); the widgets at the screen's ratio, so
// run it once more with QT_SCALE_FACTOR=2 to see them on a high-density screen. Exits
// non-zero when a picture cannot be made (a missing or unreadable resource).

#include "ui/controls/ZBarMeter.h"
#include "ui/controls/ZDeckPictures.h"
#include "ui/controls/ZDeckSlider.h"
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
#include <QLayout>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <cstdio>

namespace {

// Set once in main before the first picture is made; Save puts it in front of each file name.
QString g_out;
// Counts pictures that could not be made or have the wrong size. Drawing goes on after a failure,
// so one run reports as many as it finds, and main turns the count into the exit code.
int g_failures = 0;

// A null image is treated like a failed write, so a resource that did not load is reported under
// the name of the file it was meant for.
void Save(const QImage& image, const QString& name) {
    const QString path = g_out + QLatin1Char('/') + name + QStringLiteral(".png");
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(path));
        ++g_failures;
    }
}

// A null pixmap becomes a null image, which the other Save counts as a failure.
void Save(const QPixmap& pixmap, const QString& name) {
    Save(pixmap.toImage(), name);
}

// The pictures in rows, each at its size with an enlarged copy beside it, numbered.
QImage Sheet(const QList<QPixmap>& pictures, int zoom,
             const QColor& background = QColor(192, 192, 192)) {
    // The cell takes the largest width and height found, in device-independent pixels, so a
    // picture made at ratio 2 needs no more room than the same one at ratio 1.
    QSize cell(0, 0);
    for (const auto& pm : pictures) cell = cell.expandedTo(pm.deviceIndependentSize().toSize());
    // Across, a box holds 14 pixels for the number, the picture, a gap of 6, the enlarged copy and
    // 4 to spare. A 16 x 16 picture at zoom 6 gets a box of 136 x 120.
    const QSize box(cell.width() * (zoom + 1) + 24, cell.height() * zoom + 24);
    // As many boxes as fit in 1000 pixels, but at least one, even for an empty list or a very wide
    // box. Without that minimum the next line could divide by zero.
    const int columns = std::max(1, std::min<int>(pictures.size(), 1000 / box.width()));
    // Rounds up: 18 pictures in 7 columns take (18 + 6) / 7 = 3 rows.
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
        // Stretches the whole pixmap into the target, so a picture made at ratio 2 shows its finer
        // pixels here, while the copy beside it is drawn at its logical size.
        p.drawPixmap(QRect(x + 20 + size.width(), y, size.width() * zoom, size.height() * zoom),
                     pm);
    }
    return sheet;
}

// The main window's grey behind whatever is put on w.
void WindowGrey(QWidget& w) {
    // A child widget does not paint its palette's background by itself, so the fill has to be
    // switched on for the colour to show.
    w.setAutoFillBackground(true);
    QPalette pal = w.palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    w.setPalette(pal);
}

// A widget as it paints itself, enlarged pixel for pixel of the screen.
QImage Grab(QWidget& w, int zoom = 1) {
    // The grab carries the screen's ratio: a 640 x 41 widget at ratio 2 gives 1280 x 82 pixels.
    // Setting the ratio to 1 makes later sizes and scaling count those pixels one for one.
    QImage image = w.grab().toImage();
    image.setDevicePixelRatio(1);
    return zoom == 1 ? image : image.scaled(image.size() * zoom);
}

// Whole ratios print without decimals, so 2.0 gives "-x2".
QString Ratio(qreal ratio) {
    return QStringLiteral("-x%1").arg(ratio);
}

// A panel of the deck's tiled metal, ready to have things painted on it at a ratio.
QImage TiledPanel(const QSize& size, qreal ratio) {
    // The image has size x ratio pixels but keeps the ratio, so callers paint in logical
    // coordinates: 130 x 40 at ratio 2 is 260 x 80 pixels.
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    QPainter p(&image);
    ZvGen::Tile(ZDeckPictures::BackgroundTile(ratio), p, size);
    return image;
}

// Counts from 1, as the list does. A null picture is recorded as a failure but still appended, so
// the numbers on the sheet stay equal to the list's own.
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
    WindowGrey(strip);
    // Runs from silence to the largest 16 bit sample. 2999 and 3000 are neighbours, so a change of
    // look between them would show side by side.
    const int values[] = {0, 2999, 3000, 7000, 12000, 16384, 24000, 32767};
    for (int i = 0; i < 8; ++i) {
        ZBarMeter* m = NewTrackMeter(&strip);
        m->move(4 + i * 20, 4);
        m->setValue(values[i]);
        // The first meter is switched off, to compare its look with those that are on.
        if (i == 0) m->setMeterEnabled(false);
    }
    Save(strip.grab().scaled(strip.size() * 4), QStringLiteral("meters-main-window-x4"));

    // Made directly instead of through NewTrackMeter, so it shows the control with its own default
    // settings.
    ZBarMeter linear;
    linear.resize(40, 200);
    linear.setValue(70);
    Save(linear.grab(), QStringLiteral("meter-linear-default"));
}

void Switches() {
    QWidget panel;
    panel.resize(260, 40);
    auto* list = ZDeckPictures::TransportKey(ZDeckPictures::Key::Play, &panel);
    // Each pair is the switch's value (0 off, 1 on, 2 greyed) and a picture number for the on
    // state, where 0 means the usual KeyOn. The last one is on with picture 5, the look the deck's
    // play key uses.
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

    // Gets no picture list, so the switch has to paint itself with its plain fills.
    ZTwoWaySwitch fills;
    fills.resize(40, 20);
    fills.setValue(1);
    Save(fills.grab(), QStringLiteral("switch-fill-on"));

    ZHScrollbar bar;
    bar.resize(200, 20);
    Save(bar.grab(), QStringLiteral("hscrollbar"));
}

// Runs in step with kCaptions: the same index gives a button's icon and its caption. The disabled
// buttons in ToolbarIcons are picked by this index too, so a change of order affects all three
// places.
const ZDeckPictures::ToolbarButton kButtons[] = {
    ZDeckPictures::ToolbarButton::New,     ZDeckPictures::ToolbarButton::Open,
    ZDeckPictures::ToolbarButton::Close,   ZDeckPictures::ToolbarButton::Erase,
    ZDeckPictures::ToolbarButton::Mix,     ZDeckPictures::ToolbarButton::Graph,
    ZDeckPictures::ToolbarButton::Options, ZDeckPictures::ToolbarButton::Sound,
    ZDeckPictures::ToolbarButton::Help};
const char* const kCaptions[] = {"New",   "Open",    "Close", "Erase", "Mix",
                                 "Graph", "Options", "Sound", "Help"};

// The main window's tool bar: 41 pixels high, each caption under its 20 x 20 icon. With the
// style's own margins a button of caption and icon is 45 pixels high, so the margins go.
QToolBar* DeckToolbar(QWidget* parent) {
    // The parent owns the bar and deletes it, so the callers only place it.
    auto* bar = new QToolBar(parent);
    ZDeckPictures::StyleDeckToolbar(bar);
    for (int i = 0; i < 9; ++i)
        bar->addAction(ZDeckPictures::ToolbarIcon(kButtons[i]), QString::fromLatin1(kCaptions[i]));
    bar->setFixedHeight(41);
    return bar;
}

void ToolbarIcons() {
    // Each icon at ratios 1 and 2, enabled and disabled, then enlarged to see its pixels.
    for (qreal ratio : {1.0, 2.0}) {
        QList<QPixmap> icons;
        for (auto which : kButtons) {
            const QIcon icon = ZDeckPictures::ToolbarIcon(which);
            const QPixmap pm = icon.pixmap(ZDeckPictures::kToolbarIcon, ratio);
            // The icon must come at exactly the size asked for, 20 x 20 pixels at ratio 1 and 40 x
            // 40 at ratio 2. A smaller one would mean that there is no picture for that ratio.
            if (pm.isNull() || pm.size() != ZDeckPictures::kToolbarIcon * ratio) ++g_failures;
            icons.append(pm);
        }
        // The disabled icons follow the enabled ones, so on the sheet number 10 is the disabled
        // form of number 1. At zoom 4 a box is 124 wide, which gives 8 columns and 3 rows.
        for (auto which : kButtons)
            icons.append(ZDeckPictures::ToolbarIcon(which).pixmap(ZDeckPictures::kToolbarIcon,
                                                                  ratio, QIcon::Disabled));
        Save(Sheet(icons, 4), QStringLiteral("toolbar-icons") + Ratio(ratio));
    }
    // The tool bar as the window shows it (at the screen's ratio), and the same with Erase,
    // Close and Mix disabled.
    QWidget window;
    window.resize(640, 41);
    QToolBar* bar = DeckToolbar(&window);
    bar->resize(640, 41);
    // Showing the window lays out the tool bar's buttons before they are grabbed.
    window.show();
    Save(Grab(window), QStringLiteral("toolbar"));
    Save(Grab(window, 2), QStringLiteral("toolbar-zoom2"));
    // Indexes into kButtons: 2 is Close, 3 is Erase and 4 is Mix.
    for (int i : {2, 3, 4}) bar->actions().at(i)->setEnabled(false);
    Save(Grab(window), QStringLiteral("toolbar-some-disabled"));
}

// The pass's cassette with its time and progress bar on the band, as the window places them.
QWidget* PassCassette(QWidget* parent, const QPoint& at, int percent, const QString& time) {
    // The bar and the time are children of this label, so their areas count from the cassette's
    // own corner and move along with it.
    auto* cassette = new QLabel(parent);
    cassette->setGeometry(QRect(at, ZDeckPictures::kCassette));
    // Asks for the picture at the parent's ratio, so it is not enlarged from a smaller one on a
    // high-density screen.
    cassette->setPixmap(ZDeckPictures::CassettePicture(ZDeckPictures::Cassette::Cassette,
                                                       parent->devicePixelRatioF()));
    auto* progress = new QProgressBar(cassette);
    ZDeckPictures::StyleCassetteProgress(progress);
    progress->setGeometry(ZDeckPictures::CassetteProgressArea());
    progress->setValue(percent);
    auto* label = new QLabel(time, cassette);
    label->setGeometry(ZDeckPictures::CassetteTimeArea());
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSizeF(9.75);
    font.setBold(true);
    label->setFont(font);
    // The transparent background lets the band of the picture show behind the digits.
    label->setStyleSheet(QStringLiteral("color: rgb(0,192,192); background: transparent;"));
    return cassette;
}

void CassetteBand() {
    for (qreal ratio : {1.0, 2.0}) {
        const QPixmap pm = ZDeckPictures::CassettePicture(ZDeckPictures::Cassette::Cassette, ratio);
        // The image keeps the pixmap's ratio, so the areas below can be drawn in logical
        // coordinates at both ratios. The inner block ends the painter before the image is
        // relabelled and scaled.
        QImage marked = pm.toImage();
        {
            // The two places outlined on the bare picture.
            QPainter p(&marked);
            // A pen of width 0 stays one device pixel wide at either ratio, so the outline hides
            // as little of the picture as possible.
            p.setPen(QPen(QColor(255, 0, 255), 0));
            // An outline reaches one device pixel beyond its rectangle on the right and at the
            // bottom. Half a logical pixel is one device pixel at ratio 2, which keeps the outline
            // inside the area.
            p.drawRect(QRectF(ZDeckPictures::CassetteTimeArea()).adjusted(0, 0, -0.5, -0.5));
            p.setPen(QPen(QColor(255, 255, 0), 0));
            p.drawRect(QRectF(ZDeckPictures::CassetteProgressArea()).adjusted(0, 0, -0.5, -0.5));
        }
        marked.setDevicePixelRatio(1);
        Save(marked.scaled(marked.size() * (ratio == 1 ? 3 : 2)),
             QStringLiteral("cassette-band-areas") + Ratio(ratio));
    }
    QWidget holder;
    // Room for two cassettes with 4 pixels before, between and after them, which is why the second
    // one starts at its width plus 8.
    holder.resize(ZDeckPictures::kCassette.width() * 2 + 12, ZDeckPictures::kCassette.height() + 8);
    holder.setStyleSheet(QStringLiteral("background: rgb(192,192,192);"));
    PassCassette(&holder, QPoint(4, 4), 0, QStringLiteral("0:00.00"));
    PassCassette(&holder, QPoint(ZDeckPictures::kCassette.width() + 8, 4), 63,
                 QStringLiteral("12:34.56"));
    holder.show();
    Save(Grab(holder), QStringLiteral("cassette-pass"));
    Save(Grab(holder, 3), QStringLiteral("cassette-pass-zoom3"));
}

void Sliders() {
    QWidget strip;
    // Each strip is 51 pixels wide, the 49 of the pan slider and two more, as on the deck. That
    // puts the pan 1 pixel in and the 41 pixel fader 5 pixels in.
    strip.resize(8 * 51, 120);
    WindowGrey(strip);
    // Faders at 0 (top, loudest), 56 (the default), 128, 256; one focused; one switched off.
    struct Look {
        int fader;
        int pan;
        bool focus;
        bool on;
    };
    const Look looks[] = {{0, -32, false, true},   {56, 0, false, true}, {128, 17, false, true},
                          {256, 32, false, true},  {56, 0, true, true},  {56, -8, false, false},
                          {200, 24, false, false}, {100, 5, false, true}};
    ZDeckSlider* focused = nullptr;
    for (int i = 0; i < 8; ++i) {
        const int x = i * 51;
        ZDeckSlider* pan = NewTrackPan(&strip);
        pan->move(x + 1, 8);
        pan->setValue(looks[i].pan);
        pan->setSliderEnabled(looks[i].on);
        ZDeckSlider* fader = NewTrackFader(&strip);
        fader->move(x + 5, 36);
        fader->setValue(looks[i].fader);
        fader->setSliderEnabled(looks[i].on);
        // Only remembered here, because a widget takes the focus once its window is shown and
        // active.
        if (looks[i].focus) focused = fader;
    }
    strip.show();
    QApplication::setActiveWindow(&strip);
    if (focused) focused->setFocus();
    // Lets the activation, the focus change and the repaint they cause take place before the grab.
    QApplication::processEvents();
    Save(Grab(strip), QStringLiteral("sliders"));
    Save(Grab(strip, 3), QStringLiteral("sliders-zoom3"));
}

void CaptionPlates() {
    // The transport's captions on their plates, on the tiled panel.
    for (qreal ratio : {1.0, 2.0}) {
        QImage panel = TiledPanel(QSize(130, 40), ratio);
        QPainter p(&panel);
        QFont font;
        font.setPointSizeF(8.25);
        font.setBold(true);
        p.setFont(font);
        const QFontMetrics fm(font);
        const struct {
            const char* text;
            QColor colour;
            int x;
        } captions[] = {{"Record", QColor(192, 0, 0), 6}, {"Playback", QColor(0, 0, 192), 62}};
        for (const auto& c : captions) {
            const QString text = QString::fromLatin1(c.text);
            // The plate follows the width of the text in the font in use, with 10 pixels more
            // across and 3 more down.
            const QSize size(fm.horizontalAdvance(text) + 10, fm.height() + 3);
            const QPixmap plate = ZDeckPictures::CaptionPlate(size, ratio);
            // A plate must have its full number of device pixels. One that is too small would
            // still be drawn, only blurred, so the size is checked.
            if (plate.size() != size * ratio) ++g_failures;
            const QRect at(QPoint(c.x, 12), size);
            p.drawPixmap(at.topLeft(), plate);
            p.setPen(c.colour);
            // Leaves out the last column and row of the plate when centring the text. The deck's
            // captions do the same with a label one pixel smaller than its plate.
            p.drawText(at.adjusted(0, 0, -1, -1), Qt::AlignCenter, text);
        }
        // The painter has to finish before the image's ratio is changed and the image is scaled.
        p.end();
        panel.setDevicePixelRatio(1);
        Save(panel.scaled(panel.size() * (ratio == 1 ? 3 : 2)),
             QStringLiteral("caption-plates") + Ratio(ratio));
    }
}

void PictureLists() {
    // Parent of the lists made below, which go when the function ends. The sheets are already
    // written by then.
    QObject owner;
    Save(Sheet(Pictures(ZDeckPictures::SmallSwitches(&owner)), 6), QStringLiteral("list-small"));
    Save(Sheet(Pictures(ZDeckPictures::WideSwitches(&owner)).mid(0, 12), 3, QColor(90, 90, 96)),
         QStringLiteral("list-wide"));
    // These are the pictures from the 13th on, but the sheet numbers them from 1 again: number 1
    // here is picture 13 of the list.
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
    // Made at ratio 2, so the small copy on the sheet is reduced to its logical size and only the
    // enlarged one shows the extra pixels.
    Save(Sheet(Pictures(ZDeckPictures::SmallSwitches(&owner, 2.0)), 3),
         QStringLiteral("list-small-hidpi"));
    Save(
        Sheet(Pictures(ZDeckPictures::WideSwitches(&owner, 2.0)).mid(0, 12), 2, QColor(90, 90, 96)),
        QStringLiteral("list-wide-hidpi"));
    Save(Sheet(Pictures(ZDeckPictures::TransportKey(ZDeckPictures::Key::Play, &owner, 2.0)), 2,
               QColor(90, 90, 96)),
         QStringLiteral("list-play-hidpi"));

    Save(ZDeckPictures::CassettePicture(ZDeckPictures::Cassette::LogoAlone),
         QStringLiteral("cassette-logo-alone"));
    Save(ZDeckPictures::CassettePicture(ZDeckPictures::Cassette::Cassette),
         QStringLiteral("cassette"));
    Save(ZDeckPictures::CassettePicture(ZDeckPictures::Cassette::CassetteAndLogo),
         QStringLiteral("cassette-and-logo"));
    // Asked for at ratio 3, so the file has three times as many pixels each way as the one before.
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
    // The tile and its text go into an image of their own, whose painter ends with the block
    // below. Only then is the image drawn onto the sheet.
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
    // The viewport picks one third of the 240 pixel image and the window maps it to 0..80, so each
    // gradient draws from its own origin. Later only the viewport moves, because the window stays
    // the same.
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
    // The splash is grabbed between showing and clearing it, while Startup() still has a window to
    // give.
    Save(product.Startup()->grab(), QStringLiteral("window-splash"));
    product.ClearStartup();

    fAbout about(app);
    about.show();
    for (int page = 0; page < 3; ++page) {
        // Grabs before it clicks, so the files are numbered from the page shown first, page 0.
        Save(about.grab(), QStringLiteral("window-about-page%1").arg(page));
        about.cNext()->click();
    }
    // The path does not exist on purpose: the picture wanted is the one the window shows when the
    // rights document cannot be loaded. It does not count as a failure.
    about.LoadRightsDocument(QStringLiteral("/nonexistent/rights.html"));
    about.cPrev()->click();
    Save(about.grab(), QStringLiteral("window-about-rights-missing"));
}

// The main window's parts at their real places (pixels: twips / 15), during a recording pass
// on track 1 with tracks 1 and 2 playing: the tool bar, four track strips (the fourth beyond
// the recording, greyed), the protect tab, the pass's cassette with its time and progress,
// the title and the tiled transport panel with its captions on their plates.
void Deck() {
    QWidget deck;
    deck.resize(640, 480);
    WindowGrey(deck);
    // Needed twice: for caption plates that match the screen, and to turn logical rectangles into
    // pixels when the grabs are cut at the end.
    const qreal ratio = deck.devicePixelRatioF();

    QToolBar* toolbar = DeckToolbar(&deck);
    toolbar->setGeometry(0, 0, 640, 41);

    QObject lists;
    auto* small = ZDeckPictures::SmallSwitches(&lists);
    auto* wide = ZDeckPictures::WideSwitches(&lists);
    auto* stop = ZDeckPictures::TransportKey(ZDeckPictures::Key::Stop, &lists);
    auto* rec = ZDeckPictures::TransportKey(ZDeckPictures::Key::Record, &lists);
    auto* play = ZDeckPictures::TransportKey(ZDeckPictures::Key::Play, &lists);
    auto* tab = ZDeckPictures::ProtectTab(&lists);

    // Puts one picture switch at r, owned by its parent. The numbers are positions in the list,
    // counted from 1, and the down and greyed pictures stay at 0 when a caller leaves them out.
    auto place = [&](ZImageList* list, QWidget* parent, QRect r, int on, int off, int value,
                     int down = 0, int grayed = 0) {
        auto* s = new ZTwoWaySwitch(parent);
        s->setGeometry(r);
        s->setImageOn(on);
        s->setImageOff(off);
        s->setImageDown(down);
        s->setImageGrayed(grayed);
        s->setListImages(list);
        s->setValue(value);
        return s;
    };

    place(tab, &deck, QRect(424, 50, 74, 23), ZDeckPictures::TabRecordable,
          ZDeckPictures::TabProtected, 1);
    PassCassette(&deck, QPoint(426, 78), 38, QStringLiteral("1:07.42"));
    auto* title = new QLabel(QStringLiteral("my First Song2"), &deck);
    title->setGeometry(425, 194, 193, 20);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("background: black; color: white; font: bold 10pt;"));

    // The transport panel with its tiled background.
    struct Tiled : QWidget {
        using QWidget::QWidget;
        // Paints the tile at the widget's own ratio, so the panel stays sharp on a high-density
        // screen.
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            ZvGen::Tile(ZDeckPictures::BackgroundTile(devicePixelRatioF()), p, size());
        }
    };
    auto* panel = new Tiled(&deck);
    panel->setGeometry(418, 224, 209, 243);
    auto caption = [&](const QString& text, QPoint centre, QColor c) {
        QFont font;
        font.setPointSizeF(8.25);
        font.setBold(true);
        const QFontMetrics fm(font);
        const QSize size(fm.horizontalAdvance(text) + 10, fm.height() + 3);
        auto* plate = new QLabel(panel);
        // Takes the centre of the plate, since its width depends on the text: a plate of 50 x 16
        // starts 25 to the left of the centre and 8 above it.
        plate->setGeometry(QRect(centre - QPoint(size.width() / 2, size.height() / 2), size));
        plate->setPixmap(ZDeckPictures::CaptionPlate(size, ratio));
        auto* l = new QLabel(text, plate);
        l->setGeometry(0, 0, size.width() - 1, size.height() - 1);
        l->setAlignment(Qt::AlignCenter);
        l->setFont(font);
        l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(c.name()));
    };
    caption(QStringLiteral("Record"), QPoint(28, 76), QColor(192, 0, 0));
    caption(QStringLiteral("Playback"), QPoint(82, 76), QColor(0, 0, 192));
    // In this pass stop is up while record and play are on. Play uses picture 5 for its on state,
    // the last look drawn in Switches.
    place(stop, panel, QRect(130, 86, 71, 32), 2, 1, 0, 3);
    place(rec, panel, QRect(12, 86, 32, 32), 2, 1, 1, 3);
    place(play, panel, QRect(56, 86, 43, 32), 5, 1, 1, 3);
    // One on and one off picture for each of the six wide keys, read by the same index. The on
    // picture follows its off picture in the list, and together they use the first twelve.
    const int wideOn[] = {2, 6, 4, 8, 12, 10};
    const int wideOff[] = {1, 5, 3, 7, 11, 9};
    const int wideValue[] = {1, 1, 0, 1, 1, 0};
    // Two columns 96 pixels apart and three rows 30 apart: key 3 is in column 1, row 1, at (112,
    // 162).
    for (int i = 0; i < 6; ++i)
        place(wide, panel, QRect(16 + (i % 2) * 96, 132 + (i / 2) * 30, 80, 22), wideOn[i],
              wideOff[i], wideValue[i]);
    place(small, panel, QRect(12, 10, 16, 16), 3, 1, 1, 5);
    auto* msg = new QLabel(QStringLiteral("Recording.."), panel);
    msg->setGeometry(6, 216, 197, 20);
    msg->setAlignment(Qt::AlignCenter);
    msg->setStyleSheet(QStringLiteral("color: rgb(224,224,224); font: 9pt;"));

    // Four track strips, each control centred in its strip of the pan's width and two pixels.
    const int w = 49 + 2;
    // The left edge that centres a control of this width in strip n, counted from 1. For n = 2 and
    // width 24 it is 13 + 51 + 1 = 65.
    auto centred = [&](int n, int width) { return (w - width) / 2 + (n - 1) * w + 1; };
    for (int n = 1; n <= 4; ++n) {
        const bool inRecording = n < 4;
        // The track number appears twice, above the selectors and below the fader.
        for (int top : {50, 284}) {
            auto* number = new QLabel(QString::number(n), &deck);
            number->setGeometry(centred(n, 24), top, 24, 14);
            number->setAlignment(Qt::AlignCenter);
            number->setStyleSheet(QStringLiteral("font: bold 8pt;"));
        }
        // Value 2 greys the fourth track, which is beyond the recording. Of the others only track
        // 1 is set to record.
        place(small, &deck, QRect(centred(n, 16), 69, 16, 16), ZDeckPictures::RecordOn,
              ZDeckPictures::RecordOff,
              !inRecording ? 2
              : n == 1     ? 1
                           : 0,
              ZDeckPictures::RecordDown, ZDeckPictures::SelectorGrayed);
        // Tracks 1 and 2 play, track 3 is off and track 4 is greyed.
        place(small, &deck, QRect(centred(n, 16), 92, 16, 16), ZDeckPictures::PlaybackOn,
              ZDeckPictures::PlaybackOff,
              !inRecording ? 2
              : n < 3      ? 1
                           : 0,
              ZDeckPictures::PlaybackDown, ZDeckPictures::SelectorGrayed);
        ZDeckSlider* pan = NewTrackPan(&deck);
        pan->move(centred(n, 49), 114);
        pan->setValue(n == 1 ? -20 : n == 2 ? 12 : 0);
        pan->setSliderEnabled(inRecording);
        ZBarMeter* meter = NewTrackMeter(&deck);
        meter->move(centred(n, 12), 144);
        // Only tracks 2 and 3 have a level, and the next line switches off the meters of the other
        // two.
        meter->setValue(n == 2 ? 15000 : n == 3 ? 4000 : 0);
        meter->setMeterEnabled(n == 2 || n == 3);
        ZDeckSlider* fader = NewTrackFader(&deck);
        fader->move(centred(n, 41), 203);
        fader->setValue(n == 3 ? 120 : 56);
        fader->setSliderEnabled(inRecording);
    }
    deck.show();
    Save(Grab(deck), QStringLiteral("deck"));
    // The grab is counted in screen pixels, so the logical rectangle is multiplied by the ratio
    // before it is cut out.
    QImage right = Grab(deck).copy(QRect(QPoint(400, 40) * ratio, QSize(240, 440) * ratio));
    // Doubled only at ratio 1. At ratio 2 the cut already has twice the pixels, so both runs give
    // a picture of 480 x 880.
    Save(right.scaled(right.size() * (ratio == 1 ? 2 : 1)), QStringLiteral("deck-right-zoom"));
    QImage left = Grab(deck).copy(QRect(QPoint(0, 0) * ratio, QSize(220, 300) * ratio));
    Save(left.scaled(left.size() * (ratio == 1 ? 2 : 1)), QStringLiteral("deck-strips-zoom"));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tavelo_gallery OUTPUT_FOLDER\n");
        return 2;
    }
    // Has to be set before QApplication is constructed, because that is when Qt picks its
    // platform. The default needs no display, and a platform already named in the environment is
    // kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_out = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too. If the folder cannot be made, the saves into it fail and
    // are counted.
    QDir().mkpath(g_out);
    PictureLists();
    Meters();
    Switches();
    ToolbarIcons();
    CassetteBand();
    Sliders();
    CaptionPlates();
    Drawing();
    Windows();
    Deck();
    if (g_failures) std::fprintf(stderr, "%d pictures could not be made\n", g_failures);
    // 1 means that at least one picture failed, as distinct from the 2 for a missing argument.
    return g_failures ? 1 : 0;
}
