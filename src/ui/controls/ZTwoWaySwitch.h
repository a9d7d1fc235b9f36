#pragma once

// A push button that stays on or off, drawn from the pictures of an image list; a host can
// also gray it (Value 2) to show it is not available. A click with the left button toggles
// it and then raises Click, so the host's handler sees the new Value. A host's own writes to
// Value raise nothing.
//
// The switch keeps its own enabled state (SwitchEnabled) and leaves the widget enabled, so that
// a switch that is not SwitchEnabled still tells the host of mouse moves (the main window's
// help line works over unavailable buttons). SwitchEnabled decides only whether the switch
// reacts to clicks and keys; it does not change the look. It is persisted as "Enabled".
//
// Image numbers count from 1; 0 means no picture, and the switch fills itself with a colour
// instead. A picture that cannot be had leaves the previous look. The look is kept on a
// surface of the switch's own, which the window system shows whenever it needs to; the surface
// and the pictures on it follow the widget's device pixel ratio, also when the window moves
// to a screen of another density.
//
// The switch takes no focus unless its host gives it a focus policy; with the focus, Space
// works it like a click.

#include "ui/controls/ZImageList.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

class ZPropertyBag;

class ZTwoWaySwitch : public QWidget {
    Q_OBJECT
public:
    enum { Off = 0, On = 1, Grayed = 2 };

    // A newly placed switch: the values a form gets when the switch is put on it.
    explicit ZTwoWaySwitch(QWidget* parent = nullptr);

    bool SwitchEnabled() const { return enabled_; }
    void setSwitchEnabled(bool enabled);
    // 0 none, 1 a one-pixel sunken line.
    int BorderStyle() const { return borderStyle_; }
    void setBorderStyle(int style);
    // 0 off, 1 on, 2 grayed; other values are kept but draw nothing.
    int Value() const { return value_; }
    void setValue(int value);
    int ImageOn() const { return imageOn_; }
    void setImageOn(int index);
    int ImageOff() const { return imageOff_; }
    void setImageOff(int index);
    int ImageGrayed() const { return imageGrayed_; }
    void setImageGrayed(int index);
    int ImageDown() const { return imageDown_; }
    void setImageDown(int index);
    // The fills used when there is no picture: BackColor for off and grayed, ForeColor for on
    // and pressed.
    QColor BackColor() const { return backColor_; }
    void setBackColor(const QColor& colour);
    QColor ForeColor() const { return foreColor_; }
    void setForeColor(const QColor& colour);
    // Kept with the other properties; nothing is drawn with it.
    QColor GrayColor() const { return grayColor_; }
    void setGrayColor(const QColor& colour);
    // Not owned; many switches may share one list.
    ZImageList* ListImages() const { return list_; }
    void setListImages(ZImageList* list);

    void ReadProperties(const ZPropertyBag& bag);
    void WriteProperties(ZPropertyBag& bag) const;

    // From a left-button press on the enabled switch until its release.
    bool Pressed() const { return pressed_; }
    const QImage& Surface() const { return image_; }

    QSize sizeHint() const override { return {16, 16}; }

signals:
    void Click();
    void MouseDown(short Button, short Shift, float X, float Y);
    void MouseMove(short Button, short Shift, float X, float Y);
    void MouseUp(short Button, short Shift, float X, float Y);
    void PropertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int Border() const { return borderStyle_ == 1 ? 1 : 0; }
    QSize InnerSize() const;
    bool Inside(const QPointF& at) const;
    QPointF ToInner(const QPointF& widgetPos) const;
    void SyncSurface();
    void DrawValueLook();
    void DrawDownLook();
    // The picture numbered index, or the fill when index is 0 or there is no list.
    void DrawLook(int index, const QColor& fill);
    // Puts that look on the surface; false, and the surface untouched, when its picture
    // cannot be had.
    bool Render(int index, const QColor& fill);

    bool enabled_ = true;
    int borderStyle_ = 0;
    int value_ = 0;
    int imageOn_ = 0;
    int imageOff_ = 0;
    int imageGrayed_ = 0;
    int imageDown_ = 0;
    QColor backColor_{255, 255, 255};
    QColor foreColor_{0, 0, 255};
    QColor grayColor_{192, 192, 192};
    QPointer<ZImageList> list_;
    // The colour behind a picture: BackColor as it was when the switch was made or loaded.
    QColor surface_{255, 255, 255};
    bool pressed_ = false;
    QImage image_;
    // The look on the surface, to draw again at another density.
    struct Look {
        bool drawn = false;
        int index = 0;
        QColor fill;
    } look_;
};
