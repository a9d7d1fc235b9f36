// The main window's building and painting: the tool bar, the track strips, the cassette, the
// transport panel and the help panel at their places, the title and the two text lines.

#include "ui/main/fMain.h"

#include "startup/ZvSettings.h"
#include "ui/controls/ZBarMeter.h"
#include "ui/controls/ZDeckPictures.h"
#include "ui/controls/ZDeckSlider.h"
#include "ui/controls/ZImageList.h"
#include "ui/controls/ZTwoWaySwitch.h"
#include "ui/dialogs/ZvDialogLook.h"
#include "ui/dialogs/ZvFileNames.h"
#include "ui/dialogs/ZvPrompter.h"
#include "ui/main/ZTiledPanel.h"
#include "ui/main/ZvHelpTexts.h"
#include "util/ZvGen.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using zvlook::Tw;
using zvlook::TwRect;

namespace {

// Panel grey and ink become the window's palette in the constructor, so child widgets inherit them
// unless they set their own. The ink is also passed by hand to the track number labels.
const QColor kPanel(192, 192, 192);
const QColor kInk(64, 64, 64);

// The tool bar's buttons in order: caption, key, tool tip, picture.
struct ToolbarEntry {
    const char* caption;
    // The key, not the caption, identifies a button in code: it becomes the action's object name
    // and data, the argument of ToolbarCommand and the term ToolbarButton searches for. The two
    // differ for some entries, such as caption Mix with key Mixdown.
    const char* key;
    const char* tip;
    ZDeckPictures::ToolbarButton picture;
};
// BuildToolbar walks this table from top to bottom, so the order here is the order on screen. A
// new entry needs a key that ToolbarCommand understands.
const ToolbarEntry kToolbar[] = {
    {"New", "New", "Creates new Zv wave file for recording/editing", ZDeckPictures::ToolbarButton::New},
    {"Open", "Open", "Opens Zv wave file for playback/editing", ZDeckPictures::ToolbarButton::Open},
    {"Close", "Close", "Closes an open waveform file", ZDeckPictures::ToolbarButton::Close},
    {"Erase", "Erase", "Erases the currently open file of waveform data",
     ZDeckPictures::ToolbarButton::Erase},
    {"Mix", "Mixdown", "Mixes (plays) selected tracks to a raw PCM file",
     ZDeckPictures::ToolbarButton::Mix},
    {"Graph", "Waveform", "Show Track Waveforms", ZDeckPictures::ToolbarButton::Graph},
    {"Options", "Options", "Setup Various Tavelo Options", ZDeckPictures::ToolbarButton::Options},
    {"Sound", "Sound", "Sound Card Setup", ZDeckPictures::ToolbarButton::Sound},
    {"Help", "Help", "Opens the main help window", ZDeckPictures::ToolbarButton::Help},
};

// Starts from the shared dialog font and changes only its size, so the typeface is whatever
// DialogFont gives. Sizes may be fractions, such as 8.25 or 9.75 points.
QFont Arial(double points, bool bold = false) {
    QFont f = zvlook::DialogFont(bold);
    f.setPointSizeF(points);
    return f;
}

// A label of the deck: its font, colours and alignment.
QLabel* DeckLabel(QWidget* parent, const char* name, const QString& text, const QFont& font,
                  const QColor& ink, Qt::Alignment align = Qt::AlignCenter) {
    // The parent widget owns the label, so the members that point to it are plain pointers and
    // need no cleanup of their own.
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(font);
    l->setAlignment(align);
    zvlook::SetTextColour(l, ink);
    return l;
}

// A display of the deck: light figures on a dark, sunken window.
void MakeDisplay(QLabel* l, const QColor& ink) {
    // A QLabel leaves its background unpainted by default, so without this the dark Window colour
    // set below would not show.
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, QColor(20, 22, 26));
    pal.setColor(QPalette::WindowText, ink);
    // The call above sets the ink for all colour groups, so the disabled shade has to follow it or
    // it would be overwritten. A factor of 220 divides the brightness by 2.2.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, ink.darker(220));
    l->setPalette(pal);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setLineWidth(1);
}

// The four numbers are indexes into an image list, which the switch does not have yet:
// ApplyPictures hands it over later. Note the order, on before off, since swapping two ints would
// compile without complaint.
ZTwoWaySwitch* NewSwitch(QWidget* parent, const char* name, const QRect& place, int on, int off,
                         int grayed, int down, const QString& tip = {}) {
    auto* s = new ZTwoWaySwitch(parent);
    s->setObjectName(QLatin1String(name));
    s->setGeometry(place);
    s->setImageOn(on);
    s->setImageOff(off);
    s->setImageGrayed(grayed);
    s->setImageDown(down);
    s->setBackColor(QColor(128, 128, 128));
    if (!tip.isEmpty()) s->setToolTip(tip);
    // A switch without a tip still gets a name for screen readers, its object name.
    s->setAccessibleName(tip.isEmpty() ? QLatin1String(name) : tip);
    return s;
}

// One ring of a frame around r, d pixels out: top and left in one colour, bottom and right in
// the other.
void Ring(QPainter& p, const QRect& r, int d, const QColor& topLeft, const QColor& bottomRight) {
    // The second colour is drawn last, so it also takes the two shared corners, bottom left and
    // top right.
    const QRect o = r.adjusted(-d, -d, d - 1, d - 1);
    p.setPen(topLeft);
    p.drawLine(o.topLeft(), o.topRight());
    p.drawLine(o.topLeft(), o.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(o.bottomLeft(), o.bottomRight());
    p.drawLine(o.topRight(), o.bottomRight());
}

// The two rings use the same pair of colours the other way round. Dark outside and light inside at
// the top left, reversed at the bottom right, makes the line look cut into the panel.
void Groove(QPainter& p, const QRect& r) {
    Ring(p, r, 2, QColor(160, 160, 160), QColor(221, 221, 221));
    Ring(p, r, 1, QColor(221, 221, 221), QColor(160, 160, 160));
}

} // namespace

// Builds what exists whatever file is open. Track strips and pictures come later: BuildTrackStrips
// adds the strips and ends in ApplyPictures, which uses the switches, cassette labels, captions
// and panels made here without null checks, so it must not run before this constructor has built
// them.
fMain::fMain(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fMain"));
    // A fixed single border without a maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The controls are placed at fixed coordinates and no layout manager moves them, so the window
    // must not change size.
    setFixedSize(Tw(9600), Tw(7200));
    // An audio file dropped on a track strip is imported into that track.
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kPanel);
    pal.setColor(QPalette::WindowText, kInk);
    pal.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    pal.setColor(QPalette::ToolTipText, Qt::black);
    setPalette(pal);
    setFont(zvlook::DialogFont());
    setAccessibleName(QStringLiteral("TaveloLite"));

    BuildToolbar();
    protectTab_ = NewSwitch(this, "ProtectTab", TwRect(6360, 750, 1110, 345),
                            ZDeckPictures::TabRecordable, ZDeckPictures::TabProtected,
                            ZDeckPictures::TabGrayed, ZDeckPictures::TabDown,
                            QStringLiteral("Protect button - prevents accidental erasure"));
    WatchForHelp(protectTab_, QStringLiteral("ProtectTab"));
    connect(protectTab_, &ZTwoWaySwitch::Click, this, &fMain::OnProtectTab);
    BuildCassette();
    title_ = DeckLabel(this, "lTitle", QString(), Arial(10, true), Qt::white);
    title_->setGeometry(TwRect(6375, 2910, 2895, 300));
    title_->setAutoFillBackground(true);
    QPalette tp = title_->palette();
    tp.setColor(QPalette::Window, Qt::black);
    title_->setPalette(tp);
    title_->setFrameStyle(QFrame::Box | QFrame::Plain);
    title_->setToolTip(QStringLiteral("Title (filename if no title)"));
    title_->setAccessibleName(title_->toolTip());
    WatchForHelp(title_, QStringLiteral("lTitle"));
    BuildPositionPanel();
    BuildHelpPanel();

    // This timer runs from construction on and calls OnClockTick every 5 seconds, whether or not a
    // recording is open. Its handler must therefore cope with having no engine.
    clock_ = new QTimer(this);
    clock_->setObjectName(QStringLiteral("Clock"));
    clock_->setInterval(5000);
    connect(clock_, &QTimer::timeout, this, &fMain::OnClockTick);
    clock_->start();
    // Prepared with a one second interval but not started here, unlike the clock above.
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer"));
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &fMain::OnTimerTick);

    // Both adapters take widgets that BuildCassette creates, so they can only be made after it has
    // run. As members they are destroyed before the QWidget base deletes those child widgets.
    progressDisplay_ = std::make_unique<ZProgressBarDisplay>(progress_);
    timeDisplay_ = std::make_unique<ZLabelCaptionDisplay>(timePosition_);
    // Keys and the help line are taken before the control under them sees the event.
    qApp->installEventFilter(this);
}

fMain::~fMain() {
    // The filter is attached to the whole application, and the child widgets are deleted only
    // later, in the QWidget destructor, when the members of fMain are already gone. Removing it
    // here keeps events of that phase from reaching this object.
    qApp->removeEventFilter(this);
}

void fMain::BuildToolbar() {
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("MainToolbar"));
    toolbar_->setGeometry(0, 0, width(), Tw(615));
    ZDeckPictures::StyleDeckToolbar(toolbar_);
    toolbar_->setAccessibleName(QStringLiteral("Main Toolbar"));
    for (const ToolbarEntry& e : kToolbar) {
        QAction* a = toolbar_->addAction(QLatin1String(e.caption));
        // The key is copied into a QString because the lambda below captures it by value and
        // outlives this loop.
        const QString key = QLatin1String(e.key);
        a->setObjectName(key);
        a->setData(key);
        a->setToolTip(QLatin1String(e.tip));
        a->setIcon(ZDeckPictures::ToolbarIcon(e.picture));
        connect(a, &QAction::triggered, this, [this, key] { ToolbarCommand(key); });
        // Kept in a list of its own so that ToolbarButton can find an action by key later. The
        // tool bar remains the parent that owns the actions.
        toolbarActions_.push_back(a);
        // The tool bar creates the button widget itself, so it has to be asked for it. The names
        // given here go to that widget, for instance tbMixdown for the entry captioned Mix.
        if (QWidget* b = toolbar_->widgetForAction(a)) {
            b->setObjectName(QStringLiteral("tb") + key);
            b->setAccessibleName(QLatin1String(e.caption));
        }
    }
    WatchForHelp(toolbar_, QStringLiteral("MainToolbar"));
}

// Compares the exact key, case included, with the data stored by BuildToolbar. An unknown key
// gives null, so callers have to check before they use the result.
QAction* fMain::ToolbarButton(const QString& key) const {
    for (QAction* a : toolbarActions_)
        if (a->data().toString() == key) return a;
    return nullptr;
}

void fMain::BuildCassette() {
    // paintEvent repeats this rectangle for the raised frame around the cassette, so the two must
    // be changed together.
    const QRect place = TwRect(6390, 1170, 2865, 1620);
    const char* names[] = {"iCasetteLogo", "iCasette", "iCassetteAndLogo"};
    // Three labels lie on the same spot and one is shown at a time. Their order is fixed: index 0
    // is the logo, 1 the cassette alone and 2 the cassette with logo, as BringToFront,
    // CassettePicture and ApplyPictures assume.
    for (int i = 0; i < 3; ++i) {
        auto* picture = new QLabel(this);
        picture->setObjectName(QLatin1String(names[i]));
        picture->setGeometry(place);
        cassettes_[i] = picture;
    }
    cassettes_[0]->setToolTip(QStringLiteral("Zavrin Logo and Product Name"));
    cassettes_[0]->setAccessibleName(cassettes_[0]->toolTip());
    cassettes_[2]->setAccessibleName(QStringLiteral("Cassette"));
    // The cassette shown during a pass carries the progress and the time in its band.
    QLabel* band = cassettes_[1];
    band->setAccessibleName(QStringLiteral("Cassette"));
    // Being children of the middle label, the bar and the time below are placed in its coordinates
    // and appear and vanish with it. They can't be seen while another cassette is in front.
    progress_ = new QProgressBar(band);
    progress_->setObjectName(QStringLiteral("Progress"));
    progress_->setGeometry(ZDeckPictures::CassetteProgressArea());
    progress_->setTextVisible(false);
    ZDeckPictures::StyleCassetteProgress(progress_);
    progress_->setToolTip(QStringLiteral("Progress indicator"));
    progress_->setAccessibleName(progress_->toolTip());
    // Hidden explicitly, so showing the cassette alone does not bring up the bar. Whoever starts
    // showing progress must also show it.
    progress_->hide();
    timePosition_ = DeckLabel(band, "lTimePosition", QStringLiteral("00:00"), Arial(9.75, true),
                              QColor(0, 192, 192));
    timePosition_->setGeometry(ZDeckPictures::CassetteTimeArea());
    timePosition_->setToolTip(QStringLiteral("Current position in mins/secs"));
    timePosition_->setAccessibleName(timePosition_->toolTip());
    // The two cassettes with a logo get the hand cursor, the one shown during a pass does not.
    // Mouse tracking makes moves arrive with no button held down.
    for (QLabel* c : {cassettes_[0], cassettes_[2]}) {
        c->setCursor(Qt::PointingHandCursor);
        c->setMouseTracking(true);
    }
    // Needs all three labels, because it sets the visibility of each. Until this call none has
    // been chosen as the one in front.
    BringToFront(Cassette::Logo);
}

void fMain::BuildPositionPanel() {
    positionPanel_ = new ZTiledPanel(this);
    positionPanel_->setObjectName(QStringLiteral("pPosition"));
    positionPanel_->setGeometry(TwRect(6270, 3360, 3135, 3645));
    // Everything below is a child of the panel, so its coordinates count from the panel's top left
    // corner and not from the window's.
    QWidget* panel = positionPanel_;

    positioningSwitch_ =
        NewSwitch(panel, "PositioningSwitch", QRect(13, 22, 16, 16), ZDeckPictures::PlaybackOn,
                  ZDeckPictures::PlaybackOff, ZDeckPictures::SelectorGrayed,
                  ZDeckPictures::PlaybackDown, QStringLiteral("Turns positioning on and off"));
    WatchForHelp(positioningSwitch_, QStringLiteral("PositioningSwitch"));
    // The handler reads the value the switch holds at the time of the click signal and turns
    // positioning on for anything but zero.
    connect(positioningSwitch_, &ZTwoWaySwitch::Click, this, [this] {
        if (positioningSwitch_->Value() != 0)
            TurnPositioningOn();
        else
            TurnPositioningOff();
    });

    const QColor cyan(0, 255, 255);
    const QColor caption(236, 236, 236);
    timeStartCap_ = DeckLabel(panel, "lTimeStartCap", QStringLiteral("Start"), Arial(8.25, true),
                              caption, Qt::AlignRight | Qt::AlignVCenter);
    timeStartCap_->setGeometry(30, 8, 30, 19);
    timeStartCap_->setToolTip(QStringLiteral("Sets the start time (pos) for play/record"));
    timeEndCap_ = DeckLabel(panel, "lTimeEndCap", QStringLiteral("Stop"), Arial(8.25, true),
                            caption, Qt::AlignRight | Qt::AlignVCenter);
    timeEndCap_->setGeometry(30, 32, 30, 19);
    timeEndCap_->setToolTip(QStringLiteral("Sets the end time (pos) for play/record"));
    timeStart_ = DeckLabel(panel, "lTimeStart", QStringLiteral("00:00.00"), Arial(8.25, true), cyan);
    timeStart_->setGeometry(63, 8, 56, 19);
    timeStart_->setToolTip(QStringLiteral("Start time in m:s"));
    timeEnd_ = DeckLabel(panel, "lTimeEnd", QStringLiteral("00:00.00"), Arial(8.25, true), cyan);
    timeEnd_->setGeometry(63, 32, 56, 19);
    timeEnd_->setToolTip(QStringLiteral("End time in m:s"));
    // Called after DeckLabel because it replaces the label's palette entry for text and adds the
    // disabled shade, which DeckLabel does not set.
    MakeDisplay(timeStart_, cyan);
    MakeDisplay(timeEnd_, cyan);
    for (QLabel* l : {timeStartCap_, timeEndCap_, timeStart_, timeEnd_})
        l->setAccessibleName(l->toolTip());

    // Builds both position bars alike, with values from 1 to 1000 rather than from 0. Code that
    // turns a value into a time has to allow for the lowest value being 1.
    auto scroll = [&](const char* name, int top, const QString& tip) {
        auto* s = new QScrollBar(Qt::Horizontal, panel);
        s->setObjectName(QLatin1String(name));
        s->setGeometry(123, top, Tw(1200), Tw(270));
        s->setRange(1, 1000);
        s->setPageStep(10);
        s->setSingleStep(1);
        s->setValue(1);
        s->setToolTip(tip);
        s->setAccessibleName(tip);
        return s;
    };
    position_ = scroll("Position", 8, QStringLiteral("Start position"));
    positionStop_ = scroll("PositionStop", 32, QStringLiteral("Stop position"));
    // Connected only now because setting the range above moves the value from its default 0 to 1
    // and emits valueChanged. Connected earlier, the handlers would run while the panel is still
    // half built.
    connect(position_, &QScrollBar::valueChanged, this, &fMain::OnPositionChanged);
    connect(positionStop_, &QScrollBar::valueChanged, this, &fMain::OnPositionStopChanged);

    // Each row holds the address of a member pointer, so one loop can create the switch and store
    // it in the right member. The picture indexes stand here as off, on, down, while NewSwitch
    // expects on first.
    struct Wide {
        ZTwoWaySwitch** target;
        const char* name;
        int column, row, off, on, down;
        QString tip;
    };
    const Wide wides[] = {
        {&delayedRecording_, "DelayedRecording", 0, 0, ZDeckPictures::DelayOff,
         ZDeckPictures::DelayOn, ZDeckPictures::DelayDown,
         QStringLiteral("Turns the record/editing delay on and off")},
        {&safeRecord_, "SafeRecord", 1, 0, ZDeckPictures::SafeRecordOff,
         ZDeckPictures::SafeRecordOn, ZDeckPictures::SafeRecordDown,
         QStringLiteral("Turns safe record mode on and off")},
        {&playbackMeters_, "PlaybackMeters", 0, 1, ZDeckPictures::MetersOff,
         ZDeckPictures::MetersOn, ZDeckPictures::MetersDown,
         QStringLiteral("Turns the track playback level meters on and off")},
        {&fastMeters_, "FastMeters", 1, 1, ZDeckPictures::FastMetersOff,
         ZDeckPictures::FastMetersOn, ZDeckPictures::FastMetersDown,
         QStringLiteral("Turns fast (sampled) meters on and off")},
        {&recordChannels_, "RecordChannels", 0, 2, ZDeckPictures::InputMono,
         ZDeckPictures::InputStereo, ZDeckPictures::InputDown,
         QStringLiteral("Switches the sound card input between mono and stereo")},
        {&playbackChannels_, "PlaybackChannels", 1, 2, ZDeckPictures::OutputMono,
         ZDeckPictures::OutputStereo, ZDeckPictures::OutputDown,
         QStringLiteral("Switches the sound card output between mono and stereo")},
    };
    // Lays the switches out in two columns and three rows. PlaybackChannels, column 1 and row 2,
    // lands at x = 16 + 97 = 113 and y = 62 + 52 = 114. The off picture is passed twice, as it
    // also serves for the grayed state.
    for (const Wide& w : wides) {
        *w.target = NewSwitch(panel, w.name, QRect(16 + w.column * 97, 62 + w.row * 26, 80, 22),
                              w.on, w.off, w.off, w.down, w.tip);
        WatchForHelp(*w.target, QLatin1String(w.name));
    }
    // While Initialising is set, a click signal does not write to the settings, so changes made to
    // the switch during that time are not saved as if the user had asked for them.
    connect(delayedRecording_, &ZTwoWaySwitch::Click, this, [this] {
        if (!Initialising)
            SaveSwitchSetting("Current", "DelayedRecording", delayedRecording_->Value() == 1);
    });
    // Same guard as for DelayedRecording: only a change outside initialisation is stored, and only
    // the value 1 counts as on.
    connect(safeRecord_, &ZTwoWaySwitch::Click, this, [this] {
        if (!Initialising) SaveSwitchSetting("Current", "SafeRecord", safeRecord_->Value() == 1);
    });
    connect(playbackMeters_, &ZTwoWaySwitch::Click, this, &fMain::OnPlaybackMeters);
    connect(recordChannels_, &ZTwoWaySwitch::Click, this, &fMain::OnRecordChannels);
    connect(playbackChannels_, &ZTwoWaySwitch::Click, this, &fMain::OnPlaybackChannels);

    // The caption's middle is at 14 + 23 = 37 and the key's at 21 + 16 = 37. For playback both
    // come to 91.5, so moving or resizing a key means moving its caption too.
    recordCaption_ = DeckLabel(panel, "Label3", QStringLiteral("Record"), Arial(8.25, true),
                               QColor(192, 0, 0));
    // Each caption centred over its key.
    recordCaption_->setGeometry(14, 144, 46, 15);
    playbackCaption_ = DeckLabel(panel, "Label4", QStringLiteral("Playback"), Arial(8.25, true),
                                 QColor(0, 0, 192));
    playbackCaption_->setGeometry(64, 144, 55, 15);

    // The three transport keys share the same picture indexes. What makes them look different is
    // the image list, which ApplyPictures chooses for each key separately.
    recordSelect_ = NewSwitch(panel, "RecordSelect", QRect(21, 161, 32, 32),
                              ZDeckPictures::KeyOn, ZDeckPictures::KeyOff,
                              ZDeckPictures::KeyGrayed, ZDeckPictures::KeyDown,
                              QStringLiteral("Turns recording mode on and off"));
    play_ = NewSwitch(panel, "Play", QRect(70, 161, 43, 32), ZDeckPictures::KeyOn,
                      ZDeckPictures::KeyOff, ZDeckPictures::KeyGrayed, ZDeckPictures::KeyDown,
                      QStringLiteral("Starts playback or recording"));
    stop_ = NewSwitch(panel, "Stopp", QRect(124, 161, 71, 32), ZDeckPictures::KeyOn,
                      ZDeckPictures::KeyOff, ZDeckPictures::KeyGrayed, ZDeckPictures::KeyDown,
                      QStringLiteral("Stops playback or recording"));
    WatchForHelp(recordSelect_, QStringLiteral("RecordSelect"));
    WatchForHelp(play_, QStringLiteral("Play"));
    WatchForHelp(stop_, QStringLiteral("Stopp"));
    connect(recordSelect_, &ZTwoWaySwitch::Click, this, &fMain::OnRecordSelect);
    connect(play_, &ZTwoWaySwitch::Click, this, &fMain::OnPlay);
    connect(stop_, &ZTwoWaySwitch::Click, this, &fMain::StopPass);

    // ShowMessage later picks the font size to fit this label's width, so a narrower label leads
    // to smaller text before anything is cut off.
    message_ = DeckLabel(panel, "lMessage", QString(), Arial(9), QColor(224, 224, 224));
    message_->setGeometry(4, 207, Tw(3015), Tw(345));
    MakeDisplay(message_, QColor(224, 224, 224));
    message_->setAccessibleName(QStringLiteral("Status"));
    WatchForHelp(message_, QStringLiteral("lMessage"));
}

void fMain::BuildHelpPanel() {
    helpPanel_ = new ZTiledPanel(this);
    helpPanel_->setObjectName(QStringLiteral("pHelp"));
    helpPanel_->setGeometry(TwRect(210, 4620, 5745, 2385));
    help_ = DeckLabel(helpPanel_, "lHelp", QString(), Arial(8.25), Qt::white,
                      Qt::AlignLeft | Qt::AlignTop);
    // The text area is smaller than the panel and centred in it by halving what is left over,
    // which leaves a rim of the tiled background visible on all sides.
    const QSize inner(Tw(5595), Tw(2265));
    help_->setGeometry((helpPanel_->width() - inner.width()) / 2,
                       (helpPanel_->height() - inner.height()) / 2, inner.width(), inner.height());
    help_->setWordWrap(true);
    help_->setAccessibleName(QStringLiteral("Help"));
    // Until the mouse rests on a control, the panel explains itself.
    help_->setText(HelpTextFor(QStringLiteral("lHelp")));
    WatchForHelp(help_, QStringLiteral("lHelp"));
}

// The pan takes Tw(735) of a strip, and the two extra pixels hold the pair of separator lines.
// BuildTrackStrips and paintEvent both use this width, which keeps controls and lines aligned.
int fMain::StripWidth() const {
    return Tw(735) + 2;
}

// Can be called again with another count: strips that exist are kept and placed again, lacking
// ones are created and surplus ones deleted. A non-null record switch is the sign that a strip
// exists.
void fMain::BuildTrackStrips(int count) {
    // Keeps the count within the strips_ array, so a negative number acts as 0 and one that is too
    // large as kStrips.
    count = std::clamp(count, 0, kStrips);
    const int w = StripWidth();
    // Gives the left edge of a control in strip n, counted from 1. With w = 51, a pan 49 wide in
    // strip 2 starts at (51 - 49) / 2 + 51 + 1 = 53, just right of the separator lines at 51 and
    // 52, and ends at 101, just before the next one at 102.
    auto centred = [w](int n, int controlWidth) { return (w - controlWidth) / 2 + (n - 1) * w + 1; };
    for (int n = 1; n <= count; ++n) {
        Strip& s = strips_[n - 1];
        // Controls are created once per strip, so a repeated call leaves the values of existing
        // ones alone.
        if (!s.record) {
            const QString number = QString::number(n);
            s.numberAbove = DeckLabel(this, "lChannelNoTop", number, Arial(8.25, true), kInk);
            s.numberBelow = DeckLabel(this, "lChannelNo", number, Arial(8.25, true), kInk);
            // The empty rectangle is only a placeholder, since the geometry is set further down
            // for new and old strips alike.
            s.record = NewSwitch(this, "chRecord", {}, ZDeckPictures::RecordOn,
                                 ZDeckPictures::RecordOff, ZDeckPictures::SelectorGrayed,
                                 ZDeckPictures::RecordDown, QStringLiteral("Track Record Selector"));
            s.playback = NewSwitch(this, "chPlayback", {}, ZDeckPictures::PlaybackOn,
                                   ZDeckPictures::PlaybackOff, ZDeckPictures::SelectorGrayed,
                                   ZDeckPictures::PlaybackDown,
                                   QStringLiteral("Track Playback Selector"));
            s.pan = NewTrackPan(this);
            s.pan->setObjectName(QStringLiteral("ChannelPan"));
            s.pan->setToolTip(QStringLiteral("Track Stereo Playback Pan"));
            s.meter = NewTrackMeter(this);
            s.meter->setObjectName(QStringLiteral("ChannelMeter"));
            s.meter->setToolTip(QStringLiteral("Track Peak Level Meter"));
            s.volume = NewTrackFader(this);
            s.volume->setObjectName(QStringLiteral("ChannelVolume"));
            s.volume->setToolTip(QStringLiteral("Track Playback Volume Fader"));
            // The adapter belongs to the strip and refers to this meter, so the two have to be
            // replaced together.
            s.meterDisplay = std::make_unique<ZBarMeterDisplay>(s.meter);
            for (QLabel* l : {s.numberAbove, s.numberBelow}) {
                l->setToolTip(QStringLiteral("Track Number"));
                l->setAccessibleName(QStringLiteral("Track Number ") + number);
            }
            s.pan->setAccessibleName(QStringLiteral("Track %1 Stereo Playback Pan").arg(n));
            s.volume->setAccessibleName(QStringLiteral("Track %1 Playback Volume Fader").arg(n));
            s.meter->setAccessibleName(QStringLiteral("Track %1 Peak Level Meter").arg(n));
            s.record->setAccessibleName(QStringLiteral("Track %1 Record Selector").arg(n));
            s.playback->setAccessibleName(QStringLiteral("Track %1 Playback Selector").arg(n));
            WatchForHelp(s.record, QStringLiteral("chRecord"));
            WatchForHelp(s.playback, QStringLiteral("chPlayback"));
            WatchForHelp(s.pan, QStringLiteral("ChannelPan"));
            WatchForHelp(s.volume, QStringLiteral("ChannelVolume"));
            WatchForHelp(s.meter, QStringLiteral("ChannelMeter"));
            // Stays inside the creation branch: connecting an existing strip a second time would
            // make its handlers run twice for each signal.
            ConnectStrip(n);
        }
        s.numberAbove->setGeometry(centred(n, 30), Tw(750), 30, 15);
        s.record->setGeometry(centred(n, Tw(240)), Tw(1042), Tw(240), Tw(240));
        s.playback->setGeometry(centred(n, Tw(240)), Tw(1379), Tw(240), Tw(240));
        s.pan->setGeometry(centred(n, Tw(735)), Tw(1716), Tw(735), Tw(255));
        s.meter->setGeometry(centred(n, Tw(180)), Tw(2160), Tw(180), Tw(765));
        s.volume->setGeometry(centred(n, Tw(615)), Tw(3045), Tw(615), Tw(1170));
        s.numberBelow->setGeometry(centred(n, 30), Tw(4260), 30, 15);
        // Widgets added to a window that is already visible stay hidden until shown, so strips
        // built after the first display depend on this.
        for (QWidget* c : std::initializer_list<QWidget*>{s.numberAbove, s.record, s.playback,
                                                          s.pan, s.meter, s.volume, s.numberBelow})
            c->show();
    }
    // Strips beyond the count go (element 1 stays as the design has it).
    for (int n = std::max(count + 1, 2); n <= kStrips; ++n) {
        Strip& s = strips_[n - 1];
        // Strips that were never built have only null members and are passed over.
        if (!s.record) continue;
        for (QWidget* c : std::initializer_list<QWidget*>{s.numberAbove, s.record, s.playback,
                                                          s.pan, s.meter, s.volume, s.numberBelow})
            delete c;
        // Resets the pointers to the widgets just deleted. With record null again, ApplyPictures
        // skips the strip and a later call can build it anew.
        s = Strip{};
    }
    // New switches have no image list before this call, and the lists that the deleted strips used
    // can be dropped if nothing else uses them.
    ApplyPictures();
}

// Gives the switches, cassettes, panels and captions pictures made for the current pixel ratio. It
// can be repeated, because new lists replace the old ones first and unused ones are removed at the
// end.
void fMain::ApplyPictures() {
    const qreal ratio = devicePixelRatioF();
    // Remembers the ratio the pictures were made for, so that a later change of the screen's ratio
    // can be noticed by comparison.
    picturesRatio_ = ratio;
    ZImageList* small = ZDeckPictures::SmallSwitches(this, ratio);
    ZImageList* wide = ZDeckPictures::WideSwitches(this, ratio);
    for (const Strip& s : strips_) {
        if (!s.record) continue;
        s.record->setListImages(small);
        s.playback->setListImages(small);
    }
    positioningSwitch_->setListImages(small);
    for (ZTwoWaySwitch* w : {delayedRecording_, safeRecord_, playbackMeters_, fastMeters_,
                             recordChannels_, playbackChannels_})
        w->setListImages(wide);
    protectTab_->setListImages(ZDeckPictures::ProtectTab(this, ratio));
    recordSelect_->setListImages(ZDeckPictures::TransportKey(ZDeckPictures::Key::Record, this, ratio));
    play_->setListImages(ZDeckPictures::TransportKey(ZDeckPictures::Key::Play, this, ratio));
    stop_->setListImages(ZDeckPictures::TransportKey(ZDeckPictures::Key::Stop, this, ratio));

    cassettes_[0]->setPixmap(ZDeckPictures::CassettePicture(ZDeckPictures::Cassette::LogoAlone, ratio));
    cassettes_[1]->setPixmap(ZDeckPictures::CassettePicture(ZDeckPictures::Cassette::Cassette, ratio));
    cassettes_[2]->setPixmap(
        ZDeckPictures::CassettePicture(ZDeckPictures::Cassette::CassetteAndLogo, ratio));
    const QPixmap tile = ZDeckPictures::BackgroundTile(ratio);
    positionPanel_->setTile(tile);
    helpPanel_->setTile(tile);
    // The captions of the transport sit on plates, to be read on the tiled panel.
    for (QLabel* caption : {recordCaption_, playbackCaption_}) {
        // The plate is drawn to the caption's own size and set as its background brush, so it
        // depends on the geometry given in BuildPositionPanel and has to be made again if that
        // changes.
        QPalette pal = caption->palette();
        pal.setBrush(QPalette::Window, ZDeckPictures::CaptionPlate(caption->size(), ratio));
        caption->setPalette(pal);
        caption->setAutoFillBackground(true);
    }
    // Earlier lists are no longer used by anyone.
    for (ZImageList* old : findChildren<ZImageList*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The lists are searched among the window's direct children only, but the switches at all
        // depths, since many of them sit inside the position panel. A shallow search would take
        // their lists for unused.
        bool used = false;
        for (ZTwoWaySwitch* s : findChildren<ZTwoWaySwitch*>())
            if (s->ListImages() == old) used = true;
        // Deletion waits for the event loop, so code further up the call stack can finish before
        // the list disappears.
        if (!used) old->deleteLater();
    }
}

// Attaches the help key as a dynamic property, which works for any kind of widget without a
// subclass. Tracking lets the widget receive mouse moves with no button pressed, so resting the
// pointer on it is enough.
void fMain::WatchForHelp(QWidget* control, const QString& helpKey) {
    control->setProperty("zvHelp", helpKey);
    control->setMouseTracking(true);
}

void fMain::BringToFront(Cassette which) {
    cassetteInFront_ = which;
    // Anything other than Logo and CassetteOnly falls to index 2. CassettePicture repeats this
    // mapping, so a new kind of cassette must be added in both places.
    const int index = which == Cassette::Logo ? 0 : which == Cassette::CassetteOnly ? 1 : 2;
    for (int i = 0; i < 3; ++i) cassettes_[i]->setVisible(i == index);
    // Raising puts the label above its siblings in the window, not just above the other two
    // cassettes.
    cassettes_[index]->raise();
}

// Returns the label for the given kind, whether or not it is the one in front at the moment.
QLabel* fMain::CassettePicture(Cassette which) const {
    return cassettes_[which == Cassette::Logo ? 0 : which == Cassette::CassetteOnly ? 1 : 2];
}

QWidget* fMain::pHelp() const {
    return helpPanel_;
}

QWidget* fMain::pPosition() const {
    return positionPanel_;
}

void fMain::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Separators between the strips, from the top number to the bottom number.
    const int w = StripWidth();
    // The 15 added to the bottom is the height of the lower number label, so the lines end level
    // with it. Both positions repeat values from BuildTrackStrips.
    const int top = Tw(750), bottom = Tw(4260) + 15;
    // Lines are drawn for all kStrips places, even where no strip has been built. One separator
    // fewer than strips is enough, as the last strip has none to its right. The grey line with a
    // white one beside it looks engraved.
    for (int n = 1; n < kStrips; ++n) {
        p.setPen(QColor(128, 128, 128));
        p.drawLine(n * w, top, n * w, bottom);
        p.setPen(Qt::white);
        p.drawLine(n * w + 1, top, n * w + 1, bottom);
    }
    // The cassette sits raised in the panel; the title, the transport and the help lie in
    // grooves.
    const QRect cassette = TwRect(6390, 1170, 2865, 1620);
    for (int d = 1; d <= 3; ++d) Ring(p, cassette, d, QColor(170, 170, 170), QColor(96, 96, 96));
    for (const QWidget* framed : {static_cast<const QWidget*>(title_),
                                  static_cast<const QWidget*>(positionPanel_),
                                  static_cast<const QWidget*>(helpPanel_)})
        Groove(p, framed->geometry());
}

void fMain::ShowTitle(const std::string& title, const std::string& fileName) {
    // Trimming first means that a title of nothing but blanks counts as missing and the name
    // derived from the file is shown instead.
    QString text = QString::fromStdString(title).trimmed();
    if (text.isEmpty())
        text = QString::fromStdString(TitleFromFileName(ZvGen::ParseFileName(fileName)));
    QFont f = title_->font();
    // The largest size at which the title fits; 7 points when none does.
    int size = 7;
    // Sizes are tried from large to small and the first that fits wins. If the label were 190
    // pixels wide and the text took 200 at 10 points and 180 at 9, it would be set at 9.
    for (int points : {10, 9, 8, 7}) {
        f.setPointSize(points);
        if (QFontMetrics(f).horizontalAdvance(text) < title_->width()) {
            size = points;
            break;
        }
    }
    f.setPointSize(size);
    title_->setFont(f);
    // ShowEmptyTitle leaves the label red, so the colour has to be set back here along with the
    // size.
    zvlook::SetTextColour(title_, Qt::white);
    title_->setText(text);
}

// Changes size and colour of the same label that ShowTitle uses. It needs no fitting, as the text
// is a fixed short word.
void fMain::ShowEmptyTitle() {
    QFont f = title_->font();
    f.setPointSize(11);
    title_->setFont(f);
    zvlook::SetTextColour(title_, QColor(255, 0, 0));
    title_->setText(QStringLiteral("empty"));
}

void fMain::ShowMessage(const QString& text) {
    // The largest size down to 7 points at which the message fits its line.
    QFont f = message_->font();
    for (double points : {9.0, 8.0, 7.0}) {
        f.setPointSizeF(points);
        // If no size fits, the loop ends with the font still at 7 points, so that size is used and
        // no separate default is needed. The 6 pixels keep the text clear of the sunken frame.
        if (QFontMetrics(f).horizontalAdvance(text) < message_->width() - 6) break;
    }
    message_->setFont(f);
    message_->setText(text);
    // Clears any tool tip left from before, so it can't linger beside a message it does not belong
    // to.
    message_->setToolTip(QString());
    // Painted at once, without running other events inside whatever called this.
    message_->repaint();
}

// Text arriving while the engine is running or another activity is under way is dropped, not kept
// for later. The panel then stays as it is until the next call that gets through.
void fMain::ShowHelpText(const QString& text) {
    if (engine_ && !engine_->Stopped) return;
    if (activity_ != Activity::Idle) return;
    // Skips the assignment when nothing changes, which saves repainting as the mouse moves about
    // over one control.
    if (help_->text() != text) help_->setText(text);
}

// Both outcomes go through ShowHelpText, so the information is also withheld while a pass or
// another activity is running.
void fMain::ShowFileInformation() {
    if (!engine_) {
        ShowHelpText(QStringLiteral("No recording open"));
        return;
    }
    // A title of blanks only is trimmed to nothing and then listed as (Untitled). Unlike
    // ShowTitle, this does not fall back on the file name, which has a line of its own.
    const QString title = QString::fromStdString(engine_->Title()).trimmed();
    const QStringList lines = {
        QStringLiteral("Filename: ") + QString::fromStdString(engine_->RecordingFileName()),
        QStringLiteral("Title: ") + (title.isEmpty() ? QStringLiteral("(Untitled)") : title),
        QStringLiteral("Sample Rate: %1 Hz").arg(engine_->SampleRate()),
        QStringLiteral("Tracks: %1").arg(engine_->NoOfTracks()),
        QStringLiteral("Protection: ") + (engine_->ProtectTab() ? QStringLiteral("On (Read Only)")
                                                                : QStringLiteral("Off (Recordable)")),
    };
    ShowHelpText(lines.join(QStringLiteral("\r\n")));
}

// Receives only the file name and not the cause, so the message lists the possible reasons instead
// of naming one.
void fMain::ShowHeaderError(const std::string& fileName) {
    Prompter().Message(
        this, QStringLiteral("Error reading zvwavefile (") + QString::fromStdString(fileName) +
                  QStringLiteral(") for one of the following reasons :-\n\n"
                                 "1/. This file is not a zvwavefile (.zvw).\n"
                                 "2/. The file has somehow been corrupted.\n"
                                 "3/. The file was produced by a more powerful version of Tavelo "
                                 "(e.g. Tavelo PRO) which supports more tracks and higher "
                                 "sampling rates."));
}
