/*
 * Shows a modal dialog for choosing the input and output sound devices, testing them, measuring
 * the round trip from output to input, and listing the formats of each device. A choice goes
 * straight into Program() and the settings, as the list index minus one, so that -1 stands for the
 * WAVE MAPPER entry at the top. Checks and measurements run inside a method call with busy_
 * raised. A request to close that arrives meanwhile is remembered and carried out when the work is
 * over, and closing itself runs one more check to set FullDuplexAvailable.
 */
#include "ui/dialogs/fSoundCard.h"

#include "startup/ZvProgram.h"
#include "startup/ZvRoundTripStore.h"
#include "startup/ZvSettings.h"
#include "ui/controls/ZDeckPictures.h"
#include "ui/dialogs/ZvDeviceCheck.h"
#include "ui/dialogs/ZvDialogLook.h"
#include "ui/dialogs/ZvPrompter.h"
#include "ui/dialogs/ZvWindowHost.h"
#include "util/ZvGen.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using zvlook::Tw;

namespace {

// The item data role under which a tree node keeps its key; Node writes it and FormatNode searches
// by it.
constexpr int kKeyRole = Qt::UserRole + 1;
const QColor kWorking(0, 0, 255);
const QColor kNotWorking(255, 0, 0);
const QSize kPictureSize(64, 48);

QLabel* CountLabel(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(40);
    // Needed for the white Window colour below to be painted at all, as a label leaves its
    // background unpainted by default.
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, Qt::white);
    l->setPalette(pal);
    l->setToolTip(QStringLiteral("As configured via operating system"));
    return l;
}

QLabel* StatusLabel(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    // The font has to be set before the width is measured, because the metrics are taken from the
    // label's own font.
    l->setFont(zvlook::DialogFont(true));
    // Room for the longer of the two texts is kept from the start, so the grid does not shift when
    // the status changes or is cleared during a check.
    l->setMinimumWidth(QFontMetrics(l->font()).horizontalAdvance(QStringLiteral("Not Working")) +
                       8);
    return l;
}

void ShowStatus(QLabel* label, bool working) {
    label->setText(working ? QStringLiteral("Working") : QStringLiteral("Not Working"));
    zvlook::SetTextColour(label, working ? kWorking : kNotWorking);
}

// Makes a child under parent, which owns it. The nodes for the rates pass an empty key and get no
// key data.
QTreeWidgetItem* Node(QTreeWidgetItem* parent, const QString& key, const QString& text) {
    auto* item = new QTreeWidgetItem(parent, QStringList{text});
    if (!key.isEmpty()) item->setData(0, kKeyRole, key);
    return item;
}

// The format flags of each rate under one width node.
struct RateFlags {
    // One mask for each rate, tested against a device's formats value. The table in AddDevices
    // fills them by position, so their order must stay as it is.
    std::uint32_t khz11, khz22, khz44, khz48;
};

// Builds one branch: root, device, channels, width and, at the bottom, the rates the device
// supports. Keys grow with the depth: the second input device gives "WaveIn02", then
// "WaveIn02Stereo", then "WaveIn02Stereo16".
void AddDevices(QTreeWidget* tree, const QString& rootKey, const QString& rootText,
                const std::vector<std::pair<std::string, std::uint32_t>>& devices) {
    auto* root = new QTreeWidgetItem(tree, QStringList{rootText});
    root->setData(0, kKeyRole, rootKey);
    struct Width {
        const char* channels;
        const char* bits;
        RateFlags flags;
    };
    using namespace zvaudio;
    // Rows with the same channels must stay next to each other: the loop compares only with the
    // channel node made last, and would otherwise create a second "Mono" or "Stereo".
    const Width widths[] = {
        {"Mono", "8", {kFormat1M08, kFormat2M08, kFormat4M08, kFormat48M08}},
        {"Mono", "16", {kFormat1M16, kFormat2M16, kFormat4M16, kFormat48M16}},
        {"Stereo", "8", {kFormat1S08, kFormat2S08, kFormat4S08, kFormat48S08}},
        {"Stereo", "16", {kFormat1S16, kFormat2S16, kFormat4S16, kFormat48S16}},
    };
    for (std::size_t n = 1; n <= devices.size(); ++n) {
        // Numbers in keys start at 1 and are padded to two digits with a zero, so the first device
        // gets 01. Two is a minimum width; a hundredth device would get 100.
        const QString k = rootKey + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        const auto& [name, formats] = devices[n - 1];
        QTreeWidgetItem* device = Node(root, k, QString::fromStdString(name));
        QTreeWidgetItem* channelNode = nullptr;
        for (const Width& w : widths) {
            const QString channels = QLatin1String(w.channels);
            if (!channelNode || channelNode->text(0) != channels)
                channelNode = Node(device, k + channels, channels);
            // The width node is added even if none of its rates is supported; it then simply has
            // no children.
            QTreeWidgetItem* width = Node(channelNode, k + channels + QLatin1String(w.bits),
                                          QLatin1String(w.bits) + QStringLiteral(" bit"));
            if (formats & w.flags.khz11) Node(width, {}, QStringLiteral("11.025 Khz"));
            if (formats & w.flags.khz22) Node(width, {}, QStringLiteral("22.05 Khz"));
            if (formats & w.flags.khz44) Node(width, {}, QStringLiteral("44.1 Khz"));
            if (formats & w.flags.khz48) Node(width, {}, QStringLiteral("48 Khz"));
        }
    }
}

} // namespace

// The text is created at the first call and kept until the program ends, so the returned reference
// stays valid.
const QString& fSoundCard::FullDuplexMessage() {
    static const QString text = QStringLiteral(
        "Tavelo is unable to obtain full-duplex (simultaneous record/replay) with the current "
        "installed sound hardware / configuration. Tavelo will continue, but will support only "
        "separate record and replay (preventing the adding of new tracks to an existing "
        "recording). If you do have a full-duplex sound card installed, or more than one sound "
        "card both of which are able to operate simultaneously in full duplex mode, then you "
        "have a configuration problem - use the SOUND CARD button to alter the mapping. If you "
        "find it hard to clear this message, try closing down Tavelo after changing the "
        "settings to re-initalise the sound drivers.");
    return text;
}

// Builds the window, connects the handlers, fills the lists and then runs a first check before the
// dialog is shown. Members are initialised in the order of their declaration, so bar_ has to be
// declared before display_, which is made from it.
fSoundCard::fSoundCard(QWidget* parent)
    : QDialog(parent), picture_(new QLabel(this)), bar_(new QProgressBar), display_(bar_) {
    setObjectName(QStringLiteral("fSoundCard"));
    zvlook::MakeDeckDialog(this);
    setModal(true);
    setWindowTitle(ApplicationTitle() + QStringLiteral(" - Sound Card Setup"));

    picture_->setObjectName(QStringLiteral("iSound"));
    picture_->setFixedSize(kPictureSize);
    picture_->setPixmap(ZDeckPictures::SvgPicture(QStringLiteral("pictures/soundcard.svg"),
                                                  kPictureSize, devicePixelRatioF()));
    auto* intro = new QLabel(QStringLiteral(
        "Select the input and output waveform devices you wish to use with Tavelo. Either "
        "select a specific device, or select the WAVE_MAPPER item to use the system preferred "
        "default device (recommended)."));
    intro->setObjectName(QStringLiteral("Label3"));
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("TabStrip1"));

    auto* devicesPage = new QWidget;
    devicesPage->setObjectName(QStringLiteral("picOptions0"));
    inCount_ = CountLabel(devicesPage, "lNoOfInputWaveDevices");
    outCount_ = CountLabel(devicesPage, "lNoOfOutputWaveDevices");
    inList_ = new QComboBox(devicesPage);
    inList_->setObjectName(QStringLiteral("cWaveInList"));
    inList_->setToolTip(QStringLiteral("Wave device to use for input (recording)"));
    outList_ = new QComboBox(devicesPage);
    outList_->setObjectName(QStringLiteral("cWaveOutList"));
    outList_->setToolTip(QStringLiteral("Wave device to use for output (playback)"));
    auto* status = new QGroupBox(QStringLiteral("Sound Card Status"), devicesPage);
    status->setObjectName(QStringLiteral("Frame1"));
    inStatus_ = StatusLabel(status, "lInputStatus");
    outStatus_ = StatusLabel(status, "lOutputStatus");
    duplexStatus_ = StatusLabel(status, "lFullDuplexStatus");
    // The window gets its fixed size before the first check, so this label needs a text of full
    // length early on. ShowResults later puts in the actual rate and shows or hides the label.
    serverRate_ = new QLabel(status);
    serverRate_->setObjectName(QStringLiteral("lServerRate"));
    serverRate_->setWordWrap(true);
    serverRate_->setText(QStringLiteral("The sound server runs at 48000 Hz: the devices were "
                                        "checked at that rate, and recordings made or played "
                                        "through them must have it.")); // for the size
    bar_->setObjectName(QStringLiteral("ProgressBar1"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(16);
    check_ = new QPushButton(QStringLiteral("Check Sound Setup"), devicesPage);
    check_->setObjectName(QStringLiteral("Command1"));
    check_->setToolTip(QStringLiteral("Verify selected devices for correct operation"));
    // Keeps Enter with the Done button even when this button has the focus.
    check_->setAutoDefault(false);
    measure_ = new QPushButton(QStringLiteral("Measure latency"), devicesPage);
    measure_->setObjectName(QStringLiteral("cMeasureLatency"));
    measure_->setToolTip(QStringLiteral(
        "Connect the output to the input with a cable: measures how late the input hears what "
        "is played, so overdubs land in time"));
    measure_->setAutoDefault(false);
    latency_ = new QLabel(devicesPage);
    latency_->setObjectName(QStringLiteral("lLatency"));
    latency_->setWordWrap(true);
    // Lets the user select the measured figures and copy them.
    latency_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* counts = new QGridLayout;
    counts->addWidget(new QLabel(QStringLiteral("No of input wave devices")), 0, 0);
    counts->addWidget(inCount_, 0, 1);
    counts->addWidget(new QLabel(QStringLiteral("No of output wave devices")), 1, 0);
    counts->addWidget(outCount_, 1, 1);
    counts->setColumnStretch(2, 1);
    auto* statusGrid = new QGridLayout(status);
    statusGrid->addWidget(new QLabel(QStringLiteral("Input from Soundcard (Record)")), 0, 0);
    statusGrid->addWidget(inStatus_, 0, 1);
    statusGrid->addWidget(new QLabel(QStringLiteral("Output to Soundcard (Playback)")), 1, 0);
    statusGrid->addWidget(outStatus_, 1, 1);
    statusGrid->addWidget(new QLabel(QStringLiteral("Simultaneous Record/Playback (Full Duplex)")),
                          2, 0);
    statusGrid->addWidget(duplexStatus_, 2, 1);
    statusGrid->addWidget(serverRate_, 3, 0, 1, 2);
    statusGrid->setColumnStretch(0, 1);
    auto* checkRow = new QHBoxLayout;
    checkRow->addStretch(1);
    checkRow->addWidget(measure_);
    checkRow->addWidget(check_);
    auto* page1 = new QVBoxLayout(devicesPage);
    page1->addLayout(counts);
    page1->addSpacing(4);
    page1->addWidget(new QLabel(QStringLiteral("Input Wave Device(s)")));
    page1->addWidget(inList_);
    page1->addWidget(new QLabel(QStringLiteral("Output Wave Device(s)")));
    page1->addWidget(outList_);
    page1->addSpacing(4);
    page1->addWidget(status);
    page1->addWidget(bar_);
    page1->addLayout(checkRow);
    page1->addWidget(latency_);
    page1->addStretch(1);

    auto* formatsPage = new QWidget;
    formatsPage->setObjectName(QStringLiteral("picOptions1"));
    tree_ = new QTreeWidget(formatsPage);
    tree_->setObjectName(QStringLiteral("Capabilities"));
    tree_->setHeaderHidden(true);
    auto* page2 = new QVBoxLayout(formatsPage);
    page2->addWidget(tree_);

    tabs_->addTab(devicesPage, QStringLiteral("Select wave devices"));
    tabs_->tabBar()->setTabData(0, QStringLiteral("SelectWaveDevices"));
    tabs_->addTab(formatsPage, QStringLiteral("Supported Formats"));

    done_ = new QPushButton(QStringLiteral("Done"));
    done_->setObjectName(QStringLiteral("cmdOK"));
    done_->setDefault(true);
    done_->setMinimumWidth(Tw(1095));

    auto* top = new QHBoxLayout;
    top->addWidget(picture_, 0, Qt::AlignTop);
    top->addWidget(intro, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(done_);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(Tw(120), Tw(120), Tw(120), Tw(120));
    all->addLayout(top);
    all->addWidget(tabs_, 1);
    all->addLayout(bottom);

    // Entry 0 is WAVE MAPPER and stores -1; entry 1 is the first device and stores 0. The running
    // program and the settings are changed together, so both hold the same choice. An index below
    // zero means that the list has no selection, and nothing is stored.
    connect(inList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        Program().WaveInDeviceId = index - 1;
        SaveSetting("SoundCard", "WaveInDeviceId", std::to_string(index - 1));
    });
    connect(outList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        Program().WaveOutDeviceId = index - 1;
        SaveSetting("SoundCard", "WaveOutDeviceId", std::to_string(index - 1));
    });
    // Check and MeasureLatency both start by testing busy_, so the one cannot start while the
    // other is running.
    connect(check_, &QPushButton::clicked, this, &fSoundCard::Check);
    connect(measure_, &QPushButton::clicked, this, &fSoundCard::MeasureLatency);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    connect(tabs_, &QTabWidget::currentChanged, this, &fSoundCard::OnTab);

    // The window keeps at least its designed size; longer texts make it larger, never clipped.
    setFixedSize(sizeHint().expandedTo(QSize(Tw(5955), Tw(6585))));
    ZvGen::CentreForm(this);

    const ZvProgram& program = Program();
    inCount_->setText(QString::number(program.WaveInDeviceCount));
    outCount_->setText(QString::number(program.WaveOutDeviceCount));
    // Comes after the connections above, because its final selections are meant to reach the
    // handlers.
    FillDeviceLists();
    // This check gets no progress display, and its result does not touch FullDuplexAvailable; only
    // Check and done set that.
    SetBusy(true);
    const ZvDeviceCheckResults results = RunDeviceCheck(nullptr);
    SetBusy(false);
    ShowResults(results);
    BuildFormatTree();
    // The first page became current before OnTab was connected, so the second page is disabled by
    // this direct call.
    OnTab(0);
}

// Fills both lists in the order of the device vectors, with WAVE MAPPER in front; the handlers
// rely on this when they turn an index into a device number.
void fSoundCard::FillDeviceLists() {
    const ZvProgram& program = Program();
    {
        // Filling selects the first entry by itself; only the stored choice may be stored.
        const QSignalBlocker quietIn(inList_), quietOut(outList_);
        inList_->clear();
        inList_->addItem(QStringLiteral("WAVE MAPPER"));
        for (const auto& caps : program.WaveInDevices)
            inList_->addItem(QString::fromStdString(caps.name));
        outList_->clear();
        outList_->addItem(QStringLiteral("WAVE MAPPER"));
        for (const auto& caps : program.WaveOutDevices)
            outList_->addItem(QString::fromStdString(caps.name));
        // With nothing selected, the choice made after this block is a real change even for entry
        // 0. Otherwise the list would already stand there and emit no signal. The blockers end
        // with the block, so that signal gets through.
        inList_->setCurrentIndex(-1);
        outList_->setCurrentIndex(-1);
    }
    // Selecting stores the (unchanged) numbers, as a user's choice would.
    inList_->setCurrentIndex(program.WaveInDeviceId == -1 ? 0 : program.WaveInDeviceId + 1);
    // Device 2 is entry 3. A stored number without an entry, such as 5 when there are two devices,
    // leaves the list without a selection; the handler then does not run and the stored number is
    // kept.
    outList_->setCurrentIndex(program.WaveOutDeviceId == -1 ? 0 : program.WaveOutDeviceId + 1);
}

// Copies name and formats into plain pairs, so that one AddDevices can serve both the input and
// the output devices.
void fSoundCard::BuildFormatTree() {
    const ZvProgram& program = Program();
    std::vector<std::pair<std::string, std::uint32_t>> inputs, outputs;
    for (const auto& caps : program.WaveInDevices) inputs.emplace_back(caps.name, caps.formats);
    for (const auto& caps : program.WaveOutDevices) outputs.emplace_back(caps.name, caps.formats);
    // Without this a second call would add the branches again below the old ones.
    tree_->clear();
    AddDevices(tree_, QStringLiteral("WaveIn"), QStringLiteral("Input Devices"), inputs);
    AddDevices(tree_, QStringLiteral("WaveOut"), QStringLiteral("Output Devices"), outputs);
}

// Walks through the whole tree and returns the first node with the key, for example
// "WaveOut01Mono8", or null if there is none. The tree owns the node, so the pointer is good only
// until BuildFormatTree clears it.
QTreeWidgetItem* fSoundCard::FormatNode(const QString& key) const {
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if ((*it)->data(0, kKeyRole).toString() == key) return *it;
    return nullptr;
}

// The three states come from Program(), while the results supply only the rate and whether the
// note about it applies. It has to be called after a check for the labels to be up to date.
void fSoundCard::ShowResults(const ZvDeviceCheckResults& results) {
    const ZvProgram& program = Program();
    ShowStatus(inStatus_, program.InputUsable);
    ShowStatus(outStatus_, program.OutputUsable);
    ShowStatus(duplexStatus_, program.FullDuplexUsable);
    // A sound server works at its own rate only; the check was made at it.
    serverRate_->setText(QStringLiteral("The sound server runs at %1 Hz: the devices were "
                                        "checked at that rate, and recordings made or played "
                                        "through them must have it.")
                             .arg(results.SampleRate));
    serverRate_->setVisible(results.ServerRate);
}

// Raises or drops the flag together with the controls. Disabling them is not enough by itself,
// because Escape and the frame's button can still reach done, which therefore looks at busy_. The
// tab bar is included so that the page cannot change during a check.
void fSoundCard::SetBusy(bool busy) {
    busy_ = busy;
    // The casts give the braced list one common element type; without them it could not be deduced
    // from the different pointers.
    for (QWidget* w : {static_cast<QWidget*>(tabs_->tabBar()), static_cast<QWidget*>(check_),
                       static_cast<QWidget*>(measure_),
                       static_cast<QWidget*>(done_), static_cast<QWidget*>(inList_),
                       static_cast<QWidget*>(outList_)})
        w->setEnabled(!busy);
}

// Only the controls on the current page can take input; disabling a page disables everything on
// it.
void fSoundCard::OnTab(int index) {
    for (int i = 0; i < tabs_->count(); ++i) tabs_->widget(i)->setEnabled(i == index);
}

// Runs the check with the progress bar, tells the user if full duplex cannot be had, and records
// the outcome in FullDuplexAvailable.
void fSoundCard::Check() {
    if (busy_) return;
    ZvGen pointer;
    pointer.SetMousePointerTo(11);
    SetBusy(true);
    for (QLabel* l : {inStatus_, outStatus_, duplexStatus_}) {
        l->clear();
        // repaint draws at once. An ordinary update would wait for the event loop, and the old
        // status could stay visible while the check runs.
        l->repaint();
    }
    const ZvDeviceCheckResults results = RunDeviceCheck(&display_);
    if (results.FullDuplexUsable) {
        Program().FullDuplexAvailable = true;
    } else {
        // The message comes up while busy_ is still raised, so a close asked for until it is
        // answered is postponed as well.
        Prompter().Message(this, FullDuplexMessage());
        Program().FullDuplexAvailable = false;
    }
    // Empties the progress bar again, ready for the next check.
    bar_->setValue(0);
    ShowResults(results);
    SetBusy(false);
    pointer.RestoreMousePointer();
    // Carries out a close that done postponed. busy_ must be down by now, or done would only
    // postpone it again; the flag is cleared first so that the request is used once.
    if (closeAsked_) {
        closeAsked_ = false;
        done(closeResult_);
    }
}

// Measures with the chosen devices, the stored default rate and the buffer settings of a pass,
// then shows the outcome and stores it for that pair of devices and that rate.
void fSoundCard::MeasureLatency() {
    if (busy_) return;
    ZvGen pointer;
    pointer.SetMousePointerTo(11);
    SetBusy(true);
    latency_->setText(QStringLiteral("Measuring: the output plays a short noise..."));
    // Drawn at once, so the notice is on the screen before the measurement takes over.
    latency_->repaint();
    const ZvProgram& program = Program();
    const ZvPassSettings settings = ReadPassSettings();
    const int rate = StoredDefaultSampleRate();
    // Declared outside the block below because the result is needed after the engine has gone.
    ZvRoundTrip r;
    {
        // The block ends the life of the engine as soon as the measurement is done, before the
        // result is stored and the buttons come back.
        ZvWaveMultitrack engine(&WindowHost());
        engine.setWaveInDeviceId(program.WaveInDeviceId);
        engine.setWaveOutDeviceId(program.WaveOutDeviceId);
        engine.setSampleRate(rate);
        engine.setTimeSlice(settings.TimeSlice);
        engine.setNoOfBuffers(settings.NoOfBuffers);
        engine.setBlockSize(settings.BlockSize);
        engine.Playing = true;
        r = engine.MeasureRoundTrip();
    }
    QString text;
    if (r.Measured()) {
        text = QString::fromStdString(r.ResultLine() + "\n" + r.CertaintyLine() + "\n");
        // The device numbers are still those given to the engine, as both lists were disabled in
        // between. If storing fails, the measured figures are shown all the same, with the path of
        // the settings file.
        text += SaveRoundTrip(program.WaveInDeviceId, program.WaveOutDeviceId, rate, r.Frames)
                    ? QStringLiteral("Stored for overdubs at %1 Hz with these devices.").arg(rate)
                    : QStringLiteral("It could not be stored: the settings file (%1) cannot be "
                                     "written.")
                          .arg(QString::fromStdString(SettingsFilePath()));
    } else {
        // A measurement that fails stores nothing, so whatever was stored earlier stays. The
        // general sentence is used only when the result carries no reason of its own.
        text = QString::fromStdString(r.Problem.empty() ? "The round trip could not be measured."
                                                        : r.Problem);
    }
    latency_->setText(text);
    SetBusy(false);
    pointer.RestoreMousePointer();
    // As in Check, a postponed close is carried out only after SetBusy(false).
    if (closeAsked_) {
        closeAsked_ = false;
        done(closeResult_);
    }
}

// Done, Escape and the frame's button all come through here. Device choices are already stored by
// then, so each way of closing checks them again, and none of them undoes a choice.
void fSoundCard::done(int result) {
    // Tested before busy_, because the check below raises busy_ too: a second request during the
    // closing check is dropped and not postponed.
    if (closing_) return;
    if (busy_) {
        // Closed during a check (the frame's button, Escape): close once the check is over.
        closeAsked_ = true;
        closeResult_ = result;
        return;
    }
    closing_ = true;
    SetBusy(true);
    const ZvDeviceCheckResults results = RunDeviceCheck(&display_);
    // Set without a message, unlike in Check; the dialog closes whatever the outcome is.
    Program().FullDuplexAvailable = results.FullDuplexUsable;
    SetBusy(false);
    // The hook may be empty. It runs when the controls are enabled again but before QDialog::done
    // ends the dialog.
    if (enableHook_) enableHook_();
    QDialog::done(result);
    // Lowered again so that the same dialog object can be shown and closed another time.
    closing_ = false;
}
