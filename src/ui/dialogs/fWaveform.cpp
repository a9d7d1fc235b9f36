/*
 * Draws each track of the open recording as a line around its own centre, one screen of frames at
 * a time. A resize runs LayOut, which loads the recording if need be, places the child widgets and
 * calls DrawScreen; a scroll sets the engine's start frame and calls DrawScreen directly.
 * DrawScreen fills screen_ from the file, then paints two images that the child views merely copy
 * to the window. The layout has to come first, since the drawing relies on its centres_ and
 * divisor_. Closing clears loaded_, so the next layout loads afresh.
 */
#include "ui/dialogs/fWaveform.h"

#include "engine/ZvWaveMultitrack.h"
#include "storage/WaveFileHeader.h"
#include "ui/dialogs/ZvDialogLook.h"
#include "ui/dialogs/ZvPrompter.h"
#include "util/ZvGen.h"

#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <span>

using zvlook::Tw;

namespace {

const QColor kGraphBackground(64, 64, 64);
const QColor kCentreLine(192, 0, 0);
const QColor kWave(0, 255, 0);
const QColor kScaleBackground(192, 192, 192);
const QColor kMinorText(128, 128, 128);
constexpr int kTimeScaleHeight = 24;

// Halves go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int Round(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// Shows a drawing kept in an image: what is drawn stays when the window is covered.
class ImageView : public QWidget {
public:
    ImageView(const QImage& image, QWidget* parent) : QWidget(parent), image_(image) {
        // Qt does not erase the background of an opaque widget, so paintEvent has to cover it
        // itself, even while there is no image yet.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (image_.isNull())
            p.fillRect(rect(), palette().window());
        else
            p.drawImage(0, 0, image_);
    }

private:
    // Refers to the window's own image member, so a new drawing assigned to that member shows at
    // the next update().
    const QImage& image_;
};

// The image has size * ratio device pixels but is painted in widget coordinates: 400 x 200 at
// ratio 2 is stored as 800 x 400, and x still runs to 400.
QImage NewImage(const QSize& size, qreal ratio, const QColor& fill) {
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(fill);
    return image;
}

} // namespace

fWaveform::fWaveform(ZvWaveMultitrack& engine, QWidget* parent)
    : QWidget(parent, Qt::Window), engine_(engine) {
    setObjectName(QStringLiteral("fWaveform"));
    setWindowTitle(ApplicationTitle() + QStringLiteral(" - Waveform Display"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    pal.setColor(QPalette::WindowText, QColor(32, 32, 32));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(zvlook::DialogFont());

    auto* graph = new ImageView(graphImage_, this);
    graph->setObjectName(QStringLiteral("Graph"));
    QPalette dark = graph->palette();
    // Until the first drawing the view fills itself with this colour.
    dark.setColor(QPalette::Window, kGraphBackground);
    graph->setPalette(dark);
    graph_ = graph;
    auto* scale = new ImageView(timeImage_, this);
    scale->setObjectName(QStringLiteral("TimeScale"));
    timeScale_ = scale;
    position_ = new QScrollBar(Qt::Horizontal, this);
    position_->setObjectName(QStringLiteral("Position"));
    position_->setRange(1, 1000);
    position_->setPageStep(100);
    position_->setValue(1);
    // Connected after the range and value are set, so that building the window does not move the
    // engine's start frame.
    connect(position_, &QScrollBar::valueChanged, this, &fWaveform::OnScroll);

    resize(Tw(4680), Tw(3720));
    ZvGen::CentreForm(this);
}

fWaveform::~fWaveform() = default;

// Labels are kept when the track count drops, so this can return a hidden one; a number outside
// the list gives null.
QLabel* fWaveform::lTrackNo(int track) const {
    return track >= 1 && track <= static_cast<int>(labels_.size()) ? labels_[track - 1] : nullptr;
}

int fWaveform::CentreLine(int track) const {
    return track >= 1 && track <= static_cast<int>(centres_.size()) ? centres_[track - 1] : -1;
}

void fWaveform::Load() {
    // Set even if the file turns out to be unusable: later resizes then lay out an empty graph
    // instead of trying to open it again.
    loaded_ = true;
    file_.CloseFile();
    tracks_ = engine_.NoOfTracks();
    const std::string& path = engine_.RecordingFileName();
    // Only a shape the file format allows is read, and only from a regular file (a pipe or a
    // device could block the window for ever).
    usable_ = tracks_ >= 1 && tracks_ <= 4 && engine_.FrameSize() == tracks_ &&
              IsAllowedSampleRate(engine_.SampleRate()) &&
              QFileInfo(QString::fromStdString(path)).isFile();
    if (usable_) {
        file_.Init(ZvRawFile::ModeRead, path, false);
        usable_ = file_.OpenFile();
        screen_.assign(static_cast<std::size_t>(tracks_) * kFramesPerScreen, 0);
    }
    screenStart_ = std::clamp(StartFrame, 1, LastFrame());
}

// The result is at least 1, also for an empty or unreadable recording, which keeps the bounds of
// clamp(frame, 1, last) in order. Sizes beyond int are capped.
int fWaveform::LastFrame() {
    double frames = 0;
    try {
        frames = engine_.FileSizeInSamples();
    } catch (const std::exception&) {
        frames = 0;
    }
    if (!std::isfinite(frames) || frames < 1) return 1;
    return frames >= INT_MAX ? INT_MAX : static_cast<int>(std::floor(frames));
}

void fWaveform::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!isMinimized()) LayOut();
}

void fWaveform::closeEvent(QCloseEvent* event) {
    file_.CloseFile();
    loaded_ = false;
    QWidget::closeEvent(event);
}

void fWaveform::LayOut() {
    if (!loaded_) Load();
    const int labelWidth = Tw(300);
    const int scrollHeight = position_->sizeHint().height();
    const int graphWidth = std::max(0, width() - labelWidth);
    const int graphHeight = std::max(0, height() - scrollHeight - kTimeScaleHeight);
    graph_->setGeometry(labelWidth, 0, graphWidth, graphHeight);
    timeScale_->setGeometry(labelWidth, graphHeight, graphWidth, kTimeScaleHeight);
    position_->setGeometry(labelWidth, graphHeight + kTimeScaleHeight, graphWidth, scrollHeight);

    const int n = usable_ ? tracks_ : 0;
    centres_.assign(static_cast<std::size_t>(n), 0);
    // Each track gets 95% of its share of the height. With 200 pixels and 2 tracks, band is 95 and
    // half 50, so the centres lie at 50 and 145; divisor_ is about 690, and a full-scale sample
    // reaches about 47 pixels from its centre.
    const double band = n > 0 ? static_cast<double>(graphHeight) / n * 0.95 : 0.0;
    const int half = n > 0 ? Round(static_cast<double>(graphHeight) / n / 2.0) : 0;
    // The 0 is not divided by: DrawScreen returns first when there are no tracks or the graph has
    // no height.
    divisor_ = band > 0 ? 65536.0 / band : 0.0;
    for (int t = 1; t <= n; ++t) centres_[t - 1] = Round(band * (t - 1) + half);

    // Labels are only added, and reused by later layouts; the loop below hides those beyond the
    // track count.
    while (static_cast<int>(labels_.size()) < n) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("lTrackNo%1").arg(labels_.size() + 1));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        labels_.push_back(label);
    }
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        QLabel* label = labels_[i];
        const bool used = static_cast<int>(i) < n;
        label->setVisible(used);
        if (!used) continue;
        label->setText(QString::number(i + 1));
        label->setGeometry(2, centres_[i] - 5, Tw(300), Tw(315));
    }
    // The screen shown is drawn again for the new size; moving on is the scroll bar's job.
    DrawScreen(screenStart_);
}

bool fWaveform::ReadScreen(int frame) {
    if (!usable_) return false;
    // Frames count from 1 and hold one 2-byte sample per track: frame 101 of 2 tracks starts 400
    // bytes after the header. The casts keep large offsets from overflowing int.
    const std::int64_t offset = static_cast<std::int64_t>(engine_.WaveFileHeaderLength()) +
                                (static_cast<std::int64_t>(frame) - 1) * tracks_ * 2;
    if (!file_.ReadFile(std::span<std::int16_t>(screen_), -1, offset)) return false;
    ++screensRead_;
    // Past the end of the file the screen is silent.
    const auto whole = static_cast<std::size_t>(file_.NoOfBytesRead() / 2);
    // The buffer is reused between screens, so the tail of a short read has to be cleared. With 1
    // track, 1000 bytes read leave 500 samples and 21550 zeros.
    std::fill(screen_.begin() + static_cast<std::ptrdiff_t>(whole), screen_.end(), std::int16_t{0});
    // Samples are stored low byte first, so a big-endian machine swaps them; the unsigned detour
    // keeps the sign bit out of the shift.
    if constexpr (std::endian::native == std::endian::big)
        for (auto& s : screen_) {
            const auto u = static_cast<std::uint16_t>(s);
            s = static_cast<std::int16_t>(static_cast<std::uint16_t>((u >> 8) | (u << 8)));
        }
    return true;
}

void fWaveform::DrawScreen(int frame) {
    screenStart_ = std::max(frame, 1);
    const qreal ratio = devicePixelRatioF();
    // Replaced before anything can fail, so an unreadable screen shows as an empty graph rather
    // than the previous wave.
    graphImage_ = NewImage(graph_->size(), ratio, kGraphBackground);
    graph_->update();
    // No room to draw in: nothing is read or drawn.
    if (graph_->width() < 1 || graph_->height() < 1 || centres_.empty()) return;
    if (!ReadScreen(screenStart_)) return;
    // Both drawings use this step, so it is set before them. A graph 600 pixels wide gives 36
    // frames a column; one wider than 22050 stays at 1.
    step_ = std::max(1, kFramesPerScreen / graph_->width());
    DrawTimeScale();
    DrawGraph();
}

void fWaveform::DrawGraph() {
    QPainter p(&graphImage_);
    const int width = graph_->width();
    p.setPen(kCentreLine);
    for (const int y : centres_) p.drawLine(0, y, width, y);
    p.setPen(kWave);
    QPolygon line;
    for (int t = 0; t < tracks_; ++t) {
        line.clear();
        const int centre = centres_[static_cast<std::size_t>(t)];
        for (int x = 0;; ++x) {
            // Takes one sample per column, not a peak. Here frame counts from 1 within the screen:
            // x = 2 at step 36 is frame 73, and the second of 2 tracks is then at index 72 * 2 + 1
            // = 145. As the step was rounded down, the last points may fall right of the graph,
            // where they are clipped.
            const std::int64_t frame = 1 + static_cast<std::int64_t>(x) * step_;
            if (frame > kFramesPerScreen) break;
            const int sample = screen_[static_cast<std::size_t>((frame - 1) * tracks_ + t)];
            line << QPoint(x, Round(sample / divisor_ + centre));
        }
        p.drawPolyline(line);
    }
    graph_->update();
}

void fWaveform::DrawTimeScale() {
    timeImage_ = NewImage(timeScale_->size(), devicePixelRatioF(), kScaleBackground);
    QPainter p(&timeImage_);
    p.setFont(font());
    const QFontMetrics fm(font());
    const int width = graph_->width();
    const int height = timeScale_->height();
    const int third = height / 3;
    const int fifth = height / 5;
    // At 44100 Hz and 36 frames a column a second is 1225 pixels, and a tenth, 122.5, becomes 122.
    pixelsPerSecond_ = Round(static_cast<double>(engine_.SampleRate()) / step_);
    pixelsPerTenth_ = Round(pixelsPerSecond_ / 10.0);
    // Works from the pixel column rather than the tick's number, so a label gives the time at its
    // place even though the spacing is rounded.
    auto timeAt = [&](int x) {
        return QString::fromStdString(engine_.ConvFramesToMinsSecsTenths(
            screenStart_ + static_cast<std::int64_t>(x) * step_));
    };
    auto textBox = [&](int x, const QString& text) {
        return QRect(x, third, fm.horizontalAdvance(text) + 4, height - third);
    };
    // Ticks too close to tell apart (a spacing that rounds to 0) are left out.
    QList<QRect> labels;
    // The test also keeps the loop from running for ever on a step of 0.
    if (pixelsPerSecond_ > 0) {
        for (int x = 0; x <= width; x += pixelsPerSecond_) {
            p.setPen(Qt::white);
            p.drawLine(x, 0, x, third);
            const QString text = timeAt(x);
            p.setPen(Qt::black);
            p.drawText(textBox(x, text), Qt::AlignLeft | Qt::AlignTop, text);
            // Seconds are written first and without an overlap test, so the tenths give way to
            // them.
            labels << textBox(x, text);
        }
    }
    if (pixelsPerTenth_ > 0) {
        // Starts one spacing in, because column 0 already has its second's tick.
        for (int x = pixelsPerTenth_; x <= width; x += pixelsPerTenth_) {
            p.setPen(Qt::white);
            p.drawLine(x, 0, x, fifth);
            // Every tick is drawn; a time is written where it does not run into another.
            const QString text = timeAt(x);
            const QRect box = textBox(x, text);
            if (std::any_of(labels.begin(), labels.end(),
                            [&](const QRect& r) { return r.intersects(box); }))
                continue;
            p.setPen(kMinorText);
            p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
            labels << box;
        }
    }
    timeScale_->update();
}

void fWaveform::OnScroll(int value) {
    const int last = LastFrame();
    int frame = 1;
    if (value > 0) {
        double frames = 0;
        try {
            frames = engine_.FileSizeInSamples();
        } catch (const std::exception&) {
            frames = 0;
        }
        // The bar counts thousandths of the recording: value 500 of 441000 frames gives frame
        // 220500.
        const double at = std::nearbyint(value * (frames / 1000.0));
        // Converting a double that is not finite or does not fit to int is undefined, so it is
        // tested and clamped before the cast.
        frame = std::isfinite(at) ? static_cast<int>(std::clamp(at, 1.0, static_cast<double>(last)))
                                  : 1;
    }
    engine_.setStartFrame(std::clamp(frame, 1, last));
    DrawScreen(engine_.StartFrame());
}
