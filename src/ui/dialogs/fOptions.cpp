/*
 * Builds a modal dialog with three pages, fills its controls from the stored settings and writes
 * accepted changes back from the change handlers. The constructor creates the controls, fixes the
 * window size, loads the values with initialising_ raised, and only then connects the handlers.
 * Duration, buffer count and default rate are also held in members, and the two read-outs are
 * worked out from those members rather than from the boxes, so a half-typed duration does not
 * disturb them. The block size list depends on the buffer count and has to be refilled before a
 * block size is selected in it.
 */
#include "ui/dialogs/fOptions.h"

#include "startup/ZvSettings.h"
#include "ui/dialogs/ZvDialogLook.h"
#include "ui/dialogs/ZvFileNames.h"
#include "ui/dialogs/ZvPrompter.h"
#include "util/ZvGen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>

using zvlook::Tw;

namespace {

// Both limits are legal values themselves; TypedDuration turns down only what lies outside them.
constexpr float kShortestTimeSlice = 0.1f;
constexpr float kLongestTimeSlice = 16.0f;

// The shortest decimal text that reads back as the same single-precision number, with ".".
std::string SingleText(float value) {
    // Fixed notation of a finite float needs fewer than 60 characters even for the tiniest values,
    // so 64 are enough. to_chars writes no terminating zero, which is why the string is built up
    // to end.
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    // The fallback is the same text that serves as the default for the TimeSlice setting.
    return ec == std::errc() ? std::string(text, end) : std::string("2");
}

// A duration typed in the box: a number read with "." only, within the legal time slices.
std::optional<float> TypedDuration(const QString& text) {
    const auto v = ParseSingle(text.toStdString());
    // Text that is no number and a number out of range give the same empty result, so callers need
    // one test only: 0.1 and 16 pass, 0.05 and 20 do not.
    if (!v || *v < kShortestTimeSlice || *v > kLongestTimeSlice) return std::nullopt;
    return v;
}

// Reads a whole number from the settings. defaultValue is the text handed to GetSetting, while
// fallback is the number used when the text that comes back cannot be parsed or does not fit an
// int.
int StoredNumber(const char* section, const char* key, const char* defaultValue, int fallback) {
    const auto n = ParseWholeNumber(GetSetting(section, key, defaultValue));
    // The range is tested before the cast, because narrowing a larger number would silently give a
    // different one.
    return n && *n >= INT32_MIN && *n <= INT32_MAX ? static_cast<int>(*n) : fallback;
}

// The callers here pass no parent; the list gets one when the layout it is put into belongs to a
// widget.
QComboBox* List(QWidget* parent, const char* name, const QStringList& items, const QString& tip) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    c->setToolTip(tip);
    c->setFixedWidth(Tw(1215));
    return c;
}

QLabel* Note(const QString& text) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

// A sunken label that only shows a worked-out value; UpdateDisplays sets its text.
QLabel* ReadOut(const char* name, const QString& tip) {
    auto* l = new QLabel;
    l->setObjectName(QLatin1String(name));
    l->setToolTip(tip);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A label does not paint its own background by default, so without this the white Window
    // colour set below would not show.
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, Qt::white);
    l->setPalette(pal);
    l->setFixedWidth(Tw(1215));
    l->setMinimumHeight(Tw(315));
    return l;
}

QPushButton* SetDefaultsButton(const char* name) {
    auto* b = new QPushButton(QStringLiteral("Set Defaults"));
    b->setObjectName(QLatin1String(name));
    b->setToolTip(QStringLiteral("Resets all values to system defaults"));
    // In a dialog a push button is auto-default unless told otherwise, and would take Enter while
    // it has the focus. With this off, Enter stays with the Done button.
    b->setAutoDefault(false);
    b->setMinimumWidth(Tw(1275));
    return b;
}

// The stretch in front of the widget takes up the spare width and pushes it to the right edge.
QHBoxLayout* RightAligned(QWidget* w) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(w);
    return row;
}

const QString kDefaultsNote = QStringLiteral(
    "Whenever you create a new file, this will be the default value which appears. You can "
    "still overide it if you want.");

// A list and its note side by side in a frame.
QGroupBox* ListFrame(const QString& caption, QComboBox* list) {
    auto* frame = new QGroupBox(caption);
    auto* row = new QHBoxLayout(frame);
    row->addWidget(list, 0, Qt::AlignTop);
    row->addSpacing(8);
    row->addWidget(Note(kDefaultsNote), 1);
    return frame;
}

} // namespace

// Divides in double precision, rounds to two decimals and drops at most one closing zero: 8
// buffers of 2 seconds give "4.00" and then "4.0", 10 of 4 seconds give "2.5", and 8 of 3 seconds
// stay "2.67".
QString fOptions::BuffersPerSecondText(int buffers, float timeSlice) {
    const double v = static_cast<double>(buffers) / timeSlice;
    // A time slice of zero makes the quotient infinite or not a number; the display is then left
    // empty.
    if (!std::isfinite(v)) return {};
    QString text = QString::number(v, 'f', 2);
    if (text.endsWith(QLatin1Char('0'))) text.chop(1);
    return text;
}

// Works out the size in units of 1024 and groups the digits by thousands. 2 seconds at 32000 give
// 2 * 32000 * 2 / 1024 = 125, and 16 seconds at 48000 give "1,500".
QString fOptions::OverallBufferSizeText(float timeSlice, int sampleRate) {
    const double kbytes = static_cast<double>(timeSlice) * sampleRate * 2.0 / 1024.0;
    // The bound keeps the value well inside the range of long long, so the conversion below cannot
    // overflow.
    if (!std::isfinite(kbytes) || std::fabs(kbytes) > 1e15) return {};
    // nearbyint does the rounding, by default with halves going to the even neighbour; llround
    // then only converts a whole number. 1 second at 32000 gives 62.5 and shows 62, where llround
    // alone would give 63.
    const long long n = std::llround(std::nearbyint(kbytes));
    // A size that rounds to zero shows as an empty text, not as "0".
    if (n == 0) return {};
    // The sign is taken off first and put back at the end, so it does not count as a digit in the
    // grouping.
    const QString digits = QString::number(n < 0 ? -n : n);
    QString grouped;
    for (int i = 0; i < digits.size(); ++i) {
        // A comma goes in where the number of digits still to come is a multiple of three. In
        // "1500" that is at i = 1, with three left; i > 0 keeps "125" from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += QLatin1Char(',');
        grouped += digits[i];
    }
    return n < 0 ? QLatin1Char('-') + grouped : grouped;
}

// 1 is put in without a test, as it divides every count. 8 buffers give 1, 2, 4, 8 and 6 give 1,
// 2, 3, 6; larger divisors are not offered, so 32 also stops at 8.
QStringList fOptions::BlockSizesFor(int buffers) {
    QStringList sizes{QStringLiteral("1")};
    for (int k = 2; k <= 8; ++k)
        if (buffers % k == 0) sizes << QString::number(k);
    return sizes;
}

// Only a zero directly before the point is removed: 0.5 becomes ".5" and -0.5 becomes "-.5", while
// 10.5 and 2 stay as they are.
QString fOptions::DurationText(float seconds) {
    QString text = QString::fromStdString(SingleText(seconds));
    if (text.startsWith(QStringLiteral("0.")))
        text.remove(0, 1);
    else if (text.startsWith(QStringLiteral("-0.")))
        text.remove(1, 1);
    return text;
}

// The order of the steps matters: the controls must exist before the size is taken, the stored
// values must be in place before UpdateDisplays, and the event filter goes on last, when all the
// child widgets have been created.
fOptions::fOptions(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fOptions"));
    zvlook::MakeDeckDialog(this);
    setModal(true);
    setWindowTitle(ApplicationTitle() + QStringLiteral(" - Options"));

    // General.
    recordDelay_ =
        List(nullptr, "cRecordDelay", {"1", "2", "5", "10", "20", "30", "40", "60", "120", "240"},
             QStringLiteral("Recording delay in seconds"));
    auto* delayFrame = new QGroupBox(QStringLiteral("Record Delay"));
    {
        auto* row = new QHBoxLayout(delayFrame);
        row->addWidget(recordDelay_, 0, Qt::AlignTop);
        row->addSpacing(8);
        row->addWidget(Note(QStringLiteral(
                           "This is the number of seconds that will elapse between pressing the "
                           "Record or Edit buttons and the recording actually begining. This is "
                           "the \"rush over and grab your guitar\" time interval.")),
                       1);
    }
    setDefaults_[0] = SetDefaultsButton("cSetDefaultsGeneral");
    auto* general = new QWidget;
    {
        auto* page = new QVBoxLayout(general);
        page->addWidget(delayFrame);
        page->addLayout(RightAligned(setDefaults_[0]));
        page->addStretch(1);
    }

    // Defaults.
    noOfTracks_ = List(nullptr, "cNoOfTracks", {}, QStringLiteral("Default number of tracks"));
    sampleRate_ = List(nullptr, "cSampleRate", {"48000", "44100", "32000", "22050", "11025"},
                       QStringLiteral("Sample rate in hertz (Cycles per Second)"));
    author_ = new QLineEdit(QStringLiteral("U.N.Known"));
    author_->setObjectName(QStringLiteral("tAuthor"));
    author_->setMaxLength(255);
    auto* authorFrame = new QGroupBox(QStringLiteral("Author"));
    {
        auto* column = new QVBoxLayout(authorFrame);
        column->addWidget(author_);
        column->addWidget(Note(kDefaultsNote));
    }
    setDefaults_[1] = SetDefaultsButton("cSetDefaultsDefaults");
    auto* defaults = new QWidget;
    {
        auto* page = new QVBoxLayout(defaults);
        page->addWidget(ListFrame(QStringLiteral("No Of Tracks"), noOfTracks_));
        page->addWidget(ListFrame(QStringLiteral("Sample Rate"), sampleRate_));
        page->addWidget(authorFrame);
        page->addLayout(RightAligned(setDefaults_[1]));
        page->addStretch(1);
    }

    // Performance.
    timeSlice_ = new QLineEdit;
    timeSlice_->setObjectName(QStringLiteral("tTimeSlice"));
    timeSlice_->setToolTip(QStringLiteral("Number of seconds to buffer in memory"));
    timeSlice_->setFixedWidth(Tw(1215));
    // Only even counts from 2 to 32 are offered, so a block size of 1 or 2 fits whichever count is
    // chosen.
    QStringList evens;
    for (int n = 2; n <= 32; n += 2) evens << QString::number(n);
    noOfBuffers_ =
        List(nullptr, "cNoOfBuffers", evens, QStringLiteral("Total number of memory buffers"));
    // Left empty here, since its entries follow from the number of buffers; FillBlockSizes puts
    // them in.
    blockSize_ = List(nullptr, "cBlockSize", {},
                      QStringLiteral("No. of logical buffers per physical buffer"));
    fileBuffering_ = new QCheckBox(QStringLiteral("Use Windows file buffering?"));
    fileBuffering_->setObjectName(QStringLiteral("chWindowsFileBuffering"));
    buffersPerSec_ =
        ReadOut("lBuffersPerSec", QStringLiteral("Number of physical buffers per second"));
    overallSize_ =
        ReadOut("lOverallBufferSize",
                QStringLiteral("Amount of memory used for buffers (Stereo - halve for mono)"));
    auto* buffersFrame = new QGroupBox(QStringLiteral("Buffers"));
    {
        auto* column = new QVBoxLayout(buffersFrame);
        column->addWidget(Note(QStringLiteral(
            "The following parameters control the size and blocking of memory / disk buffers used "
            "to hold sound samples in transit between disk storage and the sound card.")));
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->addWidget(new QLabel(QStringLiteral("Duration in secs")), 0, 0);
        grid->addWidget(timeSlice_, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Number of Buffers")), 1, 0);
        grid->addWidget(noOfBuffers_, 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("Block Size")), 2, 0);
        grid->addWidget(blockSize_, 2, 1);
        grid->addWidget(fileBuffering_, 3, 0, 1, 3);
        grid->addWidget(new QLabel(QStringLiteral("Buffers per Second")), 4, 0);
        grid->addWidget(buffersPerSec_, 4, 1);
        grid->addWidget(new QLabel(QStringLiteral("Overall buffer size")), 5, 0);
        grid->addWidget(overallSize_, 5, 1);
        grid->addWidget(new QLabel(QStringLiteral("KBytes")), 5, 2);
        grid->setColumnStretch(3, 1);
        column->addLayout(grid);
    }
    setDefaults_[2] = SetDefaultsButton("cSetDefaultsPerformance");
    auto* performance = new QWidget;
    {
        auto* page = new QVBoxLayout(performance);
        page->addWidget(buffersFrame);
        page->addLayout(RightAligned(setDefaults_[2]));
        page->addStretch(1);
    }

    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("TabStrip1"));
    tabs_->addTab(general, QStringLiteral("General"));
    tabs_->addTab(defaults, QStringLiteral("Defaults"));
    tabs_->addTab(performance, QStringLiteral("Performance"));
    for (int i = 0; i < 3; ++i)
        tabs_->setTabToolTip(i, QStringLiteral("Set Options for Group %1").arg(i + 1));
    done_ = new QPushButton(QStringLiteral("Done"));
    done_->setObjectName(QStringLiteral("cmdDone"));
    done_->setDefault(true);
    done_->setMinimumWidth(Tw(1095));
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(Tw(105), Tw(120), Tw(105), Tw(120));
    all->addWidget(tabs_, 1);
    all->addLayout(RightAligned(done_));

    // The window is fixed at what the layout asks for, but no smaller than the given minimum. The
    // hint is meaningful only now that the pages are in the layout.
    setFixedSize(sizeHint().expandedTo(QSize(Tw(6150), Tw(6000))));
    ZvGen::CentreForm(this);

    // Loading: the stored values, with the change handlers quiet.
    {
        // The guard puts the flag back when this block ends. LoadPerformance relies on it being
        // raised by its caller.
        QScopedValueRollback<bool> quiet(initialising_, true);
        noOfTracks_->addItems({"1", "2", "3", "4"});
        // Index 3 is the entry "4", the same number as the default text used for NoOfTracks below.
        noOfTracks_->setCurrentIndex(3);
        ZvGen::SelectItemInListBox(recordDelay_, GetSetting("General", "RecordDelay", "10"), -1);
        // Kept as a number too, because the overall buffer size is worked out from it. An
        // unreadable setting gives 32000, and the list is searched for that number's text.
        defaultRate_ = StoredNumber("Defaults", "SampleRate", "32000", 32000);
        ZvGen::SelectItemInListBox(sampleRate_, std::to_string(defaultRate_), -1);
        ZvGen::SelectItemInListBox(noOfTracks_, GetSetting("Defaults", "NoOfTracks", "4"), -1);
        LoadPerformance();
    }
    UpdateDisplays();

    // An index below zero means that nothing is selected, so there is no text to store. The other
    // list handlers make the same test.
    connect(recordDelay_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (initialising_ || index < 0) return;
        SaveSetting("General", "RecordDelay", recordDelay_->currentText().toStdString());
    });
    connect(noOfTracks_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (initialising_ || index < 0) return;
        SaveSetting("Defaults", "NoOfTracks", noOfTracks_->currentText().toStdString());
    });
    connect(sampleRate_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (initialising_ || index < 0) return;
        SaveSetting("Defaults", "SampleRate", sampleRate_->currentText().toStdString());
    });
    // Runs at each change of the text. What is stored goes through TrimSpaces, while the box keeps
    // the text as typed.
    connect(author_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (initialising_) return;
        SaveSetting("Defaults", "Author", TrimSpaces(text.toStdString()));
    });
    connect(timeSlice_, &QLineEdit::textChanged, this, &fOptions::OnTimeSliceEdited);
    connect(noOfBuffers_, &QComboBox::currentIndexChanged, this, &fOptions::OnNoOfBuffers);
    // The initialising_ test matters most here: FillBlockSizes empties and refills this list, and
    // without it the passing selection of the first entry would be stored.
    connect(blockSize_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (initialising_ || index < 0) return;
        blockSizeValue_ = blockSize_->currentText().toInt();
        SaveSetting("Performance", "BlockSize", blockSize_->currentText().toStdString());
    });
    connect(fileBuffering_, &QCheckBox::toggled, this, [this](bool on) {
        if (initialising_) return;
        SaveSwitchSetting("Performance", "WindowsFileBuffering", on);
    });
    connect(setDefaults_[0], &QPushButton::clicked, this, [this] {
        // Stored directly and not left to the handler, because selecting an entry that is already
        // current emits no change signal.
        SaveSetting("General", "RecordDelay", "10");
        ZvGen::SelectItemInListBox(recordDelay_, GetSetting("General", "RecordDelay", "10"), -1);
    });
    connect(setDefaults_[1], &QPushButton::clicked, this, [this] {
        SaveSetting("Defaults", "NoOfTracks", "4");
        SaveSetting("Defaults", "SampleRate", "32000");
        // The default rate is read back before UpdateDisplays, which uses it for the overall size.
        // The handlers are not quiet here, so a selection that changes a list stores the same
        // value once more.
        defaultRate_ = StoredNumber("Defaults", "SampleRate", "32000", 32000);
        ZvGen::SelectItemInListBox(sampleRate_, std::to_string(defaultRate_), -1);
        ZvGen::SelectItemInListBox(noOfTracks_, GetSetting("Defaults", "NoOfTracks", "4"), -1);
        UpdateDisplays();
    });
    connect(setDefaults_[2], &QPushButton::clicked, this, [this] {
        // All four settings must be written before LoadPerformance runs, because it fills the
        // controls from the settings.
        SaveSetting("Performance", "NoOfBuffers", "8");
        SaveSwitchSetting("Performance", "WindowsFileBuffering", false);
        SaveSetting("Performance", "TimeSlice", "2");
        SaveSetting("Performance", "BlockSize", "2");
        {
            // LoadPerformance changes several controls one after another; while the flag is raised
            // none of their handlers stores anything or refills a list.
            QScopedValueRollback<bool> quiet(initialising_, true);
            LoadPerformance();
        }
        // The handlers that normally refresh the read-outs were quiet, so they are refreshed here.
        UpdateDisplays();
    });
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    connect(tabs_, &QTabWidget::currentChanged, this, &fOptions::OnTab);
    // The first page became current when it was added, before the signal was connected, so its
    // state is set by hand.
    OnTab(0);

    // The dialog sees Ctrl+Tab before the control that has the focus.
    installEventFilter(this);
    // findChildren goes down through all levels and so reaches the controls on the pages. A widget
    // created after this point would not have the filter.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

// Brings the members and the controls of the third page in line with the settings. The caller must
// have raised initialising_, or the changes made here would be handled as if the user had made
// them.
void fOptions::LoadPerformance() {
    const auto stored = ParseSingle(GetSetting("Performance", "TimeSlice", "2"));
    timeSliceValue_ = stored ? *stored : 2.0f;
    timeSlice_->setText(DurationText(timeSliceValue_));
    buffersValue_ = StoredNumber("Performance", "NoOfBuffers", "8", 8);
    ZvGen::SelectItemInListBox(noOfBuffers_, std::to_string(buffersValue_), -1);
    fileBuffering_->setChecked(GetSwitchSetting("Performance", "WindowsFileBuffering", false));
    // The list has to match the buffer count before the stored block size is looked up in it.
    FillBlockSizes(buffersValue_);
    blockSizeValue_ = StoredNumber("Performance", "BlockSize", "2", 2);
    ZvGen::SelectItemInListBox(blockSize_, std::to_string(blockSizeValue_), -1);
}

void fOptions::FillBlockSizes(int buffers) {
    // The guard restores the earlier value, not plain false: called from LoadPerformance the flag
    // stays raised afterwards, called from OnNoOfBuffers it drops again.
    QScopedValueRollback<bool> quiet(initialising_, true);
    blockSize_->clear();
    blockSize_->addItems(BlockSizesFor(buffers));
    // Adding entries to an empty list selects the first one by itself. Clearing that selection
    // makes the caller's next choice a real change, even if it is "1", so that the handler sees
    // it.
    blockSize_->setCurrentIndex(-1);
}

// With the default values of 8 buffers, 2 seconds and a rate of 32000 the read-outs are "4.0" and
// "125".
void fOptions::UpdateDisplays() {
    buffersPerSec_->setText(BuffersPerSecondText(buffersValue_, timeSliceValue_));
    overallSize_->setText(OverallBufferSizeText(timeSliceValue_, defaultRate_));
}

// Runs at each keystroke and stores every legal value on the way. Typing "20" stores 2 after the
// first digit; the second makes the number illegal, so 2 stays stored and the read-outs keep to
// it.
void fOptions::OnTimeSliceEdited(const QString& text) {
    if (initialising_) return;
    const auto v = TypedDuration(text);
    if (!v) return;
    timeSliceValue_ = *v;
    SaveSetting("Performance", "TimeSlice", SingleText(*v));
    UpdateDisplays();
}

// Called when the box loses the focus and again from done, since Enter can close the dialog while
// the focus is still in the box. A legal text is left as it was typed.
void fOptions::RestoreTimeSliceText() {
    // The box never keeps showing a duration that was not stored.
    if (TypedDuration(timeSlice_->text())) return;
    // Putting the old text back is not an edit, so OnTimeSliceEdited must not store it again.
    QScopedValueRollback<bool> quiet(initialising_, true);
    timeSlice_->setText(DurationText(timeSliceValue_));
}

// Going from 8 to 6 buffers with a stored block size of 4 leaves 1, 2, 3, 6 and no selection.
// Going back to 8 selects 4 again, because the size is looked up from the settings and not from
// the list.
void fOptions::OnNoOfBuffers(int index) {
    if (initialising_ || index < 0) return;
    const int buffers = noOfBuffers_->currentText().toInt();
    FillBlockSizes(buffers);
    // Selecting the stored block size stores it again; one that does not divide the new
    // number leaves the list without a selection and the stored value as it is.
    ZvGen::SelectItemInListBox(blockSize_, GetSetting("Performance", "BlockSize", "2"), -1);
    buffersValue_ = buffers;
    SaveSetting("Performance", "NoOfBuffers", std::to_string(buffers));
    UpdateDisplays();
}

// Disabling a page disables the controls on it, so only those of the current page can take input.
void fOptions::OnTab(int index) {
    for (int i = 0; i < tabs_->count(); ++i) tabs_->widget(i)->setEnabled(i == index);
}

// Sees the events of the dialog and its children first. Returning true ends the handling of an
// event; everything else goes on to QDialog.
bool fOptions::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only these four modifiers are compared, so other flags, such as the one for the keypad,
        // do not spoil the match.
        const auto mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier |
                                              Qt::AltModifier | Qt::MetaModifier);
        if (key->key() == Qt::Key_Tab && mods == Qt::ControlModifier) {
            // Steps forward and wraps round: from the last of three pages, (2 + 1) % 3 gives page
            // 0.
            tabs_->setCurrentIndex((tabs_->currentIndex() + 1) % tabs_->count());
            return true;
        }
        // Ctrl+Shift+Tab is swallowed without changing the page; QTabWidget would otherwise turn
        // back a page on it. With Shift held the key usually arrives as Backtab, hence both tests.
        if ((key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Tab) &&
            mods == (Qt::ControlModifier | Qt::ShiftModifier))
            return true;
    }
    // Not swallowed: the box still has to handle its own loss of focus.
    if (watched == timeSlice_ && event->type() == QEvent::FocusOut) RestoreTimeSliceText();
    return QDialog::eventFilter(watched, event);
}

// Accepting and rejecting both end here, so the duration box is put right whichever way the dialog
// closes.
void fOptions::done(int result) {
    RestoreTimeSliceText();
    QDialog::done(result);
}
