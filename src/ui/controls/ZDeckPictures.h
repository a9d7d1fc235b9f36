#pragma once

// The pictures of the recorder's face: the faces of its switches as image lists numbered the
// way the main window uses them, the tool bar's icons, the caption plates, and the cassette,
// logo and background pictures. The switch faces, icons and plates are painted here (the icons
// in ZDeckIcons.cpp); the larger pictures are SVG files among the program's resources.
//
// Every switch face is opaque over its whole rectangle, as a key sits in its slot in the
// panel. A ratio above 1 paints for high-density screens (the picture keeps its size in pixels
// of the window). The image lists paint their faces at whatever ratio a switch asks for; the
// ratio given here is the one ListImage(index) answers with.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

class QObject;
class QProgressBar;
class QToolBar;
class ZImageList;

namespace ZDeckPictures {

// Sizes in window pixels (the window's layout in twips at 15 twips a pixel).
inline constexpr QSize kSmallSwitch{16, 16};
inline constexpr QSize kWideSwitch{80, 22};
inline constexpr QSize kStopKey{71, 32};
inline constexpr QSize kRecordKey{32, 32};
inline constexpr QSize kPlayKey{43, 32};
inline constexpr QSize kProtectTab{74, 23};
inline constexpr QSize kCassette{191, 108};
inline constexpr QSize kTile{64, 64};
inline constexpr QSize kToolbarIcon{20, 20};

// The small list: the track selectors and the positioning switch.
enum SmallPicture {
    PlaybackOff = 1,
    RecordOff = 2,
    PlaybackOn = 3,
    RecordOn = 4,
    PlaybackDown = 5,
    RecordDown = 6,
    SelectorGrayed = 7,
};
ZImageList* SmallSwitches(QObject* owner, qreal ratio = 1.0);

// The wide list: off and on of each mode switch, then each one held down.
enum WidePicture {
    DelayOff = 1,
    DelayOn = 2,
    MetersOff = 3,
    MetersOn = 4,
    SafeRecordOff = 5,
    SafeRecordOn = 6,
    FastMetersOff = 7,
    FastMetersOn = 8,
    OutputMono = 9, // PlaybackChannels: off is mono, on is stereo
    OutputStereo = 10,
    InputMono = 11, // RecordChannels
    InputStereo = 12,
    DelayDown = 13,
    MetersDown = 14,
    SafeRecordDown = 15,
    FastMetersDown = 16,
    OutputDown = 17,
    InputDown = 18,
};
ZImageList* WideSwitches(QObject* owner, qreal ratio = 1.0);

// Each transport key has its own list; PLAY has a fifth face, its "on" face while REC is armed.
enum KeyPicture { KeyOff = 1, KeyOn = 2, KeyDown = 3, KeyGrayed = 4, PlayRecording = 5 };
enum class Key { Stop, Record, Play };
ZImageList* TransportKey(Key key, QObject* owner, qreal ratio = 1.0);

// Off carries the word PROTECTED: the recording is write-protected; on, it can be recorded.
enum TabPicture { TabProtected = 1, TabRecordable = 2, TabDown = 3, TabGrayed = 4 };
ZImageList* ProtectTab(QObject* owner, qreal ratio = 1.0);

enum class Cassette { LogoAlone, Cassette, CassetteAndLogo };
QPixmap CassettePicture(Cassette which, qreal ratio = 1.0);
// The cassette shown during a pass has a dark counter band across its label, made for the
// pass's time (bold, RGB(0,192,192)) above its progress bar. Their places, in the picture's
// pixels:
QRect CassetteTimeArea();
QRect CassetteProgressArea();
// Makes a progress bar look like a part of that band: thin, in the deck's colours, no text.
void StyleCassetteProgress(QProgressBar* bar);
// The main window's tool bar: each caption under its icon in the 41 pixels the deck gives it
// (the style's own margins would need 45), buttons that light up under the mouse.
void StyleDeckToolbar(QToolBar* bar);

// The tool bar's buttons, in their order. Each icon is drawn at whatever size and density it
// is asked for (made for 20 x 20 over a caption), and greyed for a disabled button.
enum class ToolbarButton { New, Open, Close, Erase, Mix, Graph, Options, Sound, Help };
QIcon ToolbarIcon(ToolbarButton which);

// A light engraved plate to draw a caption on (the transport's red "Record" and blue
// "Playback"), so it reads on the dark tiled panel.
QPixmap CaptionPlate(const QSize& size, qreal ratio = 1.0);
// Tiled behind the help text and the transport panel.
QPixmap BackgroundTile(qreal ratio = 1.0);
// The product's two pictures of the about window, and the splash picture.
QPixmap ProductPicture(int which, const QSize& size, qreal ratio = 1.0);
QPixmap SplashPicture(const QSize& size, qreal ratio = 1.0);

// An SVG resource ("pictures/logo.svg") drawn into size, its proportions kept and centred on
// background; a null pixmap when the resource cannot be found or read.
QPixmap SvgPicture(const QString& resource, const QSize& size, qreal ratio = 1.0,
                   const QColor& background = Qt::transparent);

} // namespace ZDeckPictures
