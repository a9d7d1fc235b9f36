#include "startup/ZvStartup.h"

#include "audio/ZvWaveAudio.h"
#include "startup/ZvProgram.h"
#include "startup/ZvSettings.h"
#include "ui/dialogs/ZvPrompter.h"
#include "ui/dialogs/fCheckSoundCardDisp.h"
#include "ui/main/fMain.h"
#include "ui/presentation/ZvAppInfo.h"
#include "ui/presentation/ZvProduct.h"
#include "util/ZvGen.h"

#include <QApplication>
#include <QLabel>
#include <cstdlib>

namespace {

// Finds the devices of the backend chosen by TAVELOLITE_AUDIO, or of the real devices. When
// nothing was chosen and the real devices are none, a newcomer still gets a recorder: the
// virtual devices stand in. True when they do.
// `repairs`: the stored device numbers that named no device and were put back to the default.
bool FindDevices(ZvSettingsCheck& repairs) {
    const char* chosen = std::getenv("TAVELOLITE_AUDIO");
    zvaudio::SelectBackend(zvaudio::ChooseBackendName(""));
    repairs = EnumerateWaveDevices();
    const ZvProgram& p = Program();
    if ((chosen && *chosen) || p.WaveInDeviceCount > 0 || p.WaveOutDeviceCount > 0) return false;
    if (!zvaudio::SelectBackend("virtual")) return false;
    repairs = EnumerateWaveDevices();
    return true;
}

void ReportDeviceCheck(const ZvDeviceCheckResults& r) {
    const QString title = ApplicationTitle();
    QString text;
    if (!r.InputUsable && !r.OutputUsable)
        text = title + QStringLiteral(" Tavelo is unable to configure the soundcard for input or output. ");
    else if (!r.InputUsable)
        text = title + QStringLiteral(" is unable to configure the sound card for input. ");
    else if (!r.OutputUsable)
        text = title + QStringLiteral(" is unable to configure the sound card for output. ");
    if (!text.isEmpty()) Prompter().Message(nullptr, text);
}

const char* const kNoFullDuplex =
    "Tavelo is unable to obtain full-duplex (simultaneous record/replay) with the current "
    "installed sound hardware / configuration. Tavelo will continue, but will support only "
    "separate record and replay (preventing the adding of new tracks to an existing recording). "
    "If you have do have a full-duplex sound card, or more than one card both of which are able "
    "to can operate simultaneously, then you have a configuration problem - use the SOUND CARD "
    "button to alter the mapping.";

} // namespace

ZvStartupResult StartRecorder(const std::string& fileToOpen) {
    ZvStartupResult result;
    static ZvGen gen; // the program's utility object lives as long as the program
    (void)gen;
    ZvProduct product;
    product.ShowStartupApp(ZvAppInfo::Program());
    ZvProgram& program = Program();
    // From here on a step that fails is passed over: the recorder starts all the same.
    program.RecordingsDirectory = ZvGen::PathSlash(ApplicationDirectory() + "/recordings");
    ZvGen::CreateDirectory(program.RecordingsDirectory);
    FirstRunDefaults();
    ZvSettingsCheck deviceRepairs;
    result.virtualDevices = FindDevices(deviceRepairs);
    // A stored device that is no longer there is a repair like any other, and told like one.
    if (!deviceRepairs.ok())
        Prompter().Message(nullptr, QString::fromStdString(SettingsRepairMessage(deviceRepairs)));
    if (program.WaveInDeviceCount == 0 && program.WaveOutDeviceCount == 0) {
        product.ClearStartup();
        Prompter().Message(nullptr, QStringLiteral("Tavelo is unable to detect any available wave "
                                                   "devices (e.g. sound card). Loading will not "
                                                   "continue."));
        return result;
    }
    {
        fCheckSoundCardDisp check;
        ReportDeviceCheck(check.Check());
    }
    program.FullDuplexAvailable = program.FullDuplexUsable;
    if (!program.FullDuplexUsable) Prompter().Message(nullptr, QLatin1String(kNoFullDuplex));
    QCoreApplication::processEvents();

    result.window = std::make_unique<fMain>();
    result.window->Load(fileToOpen);
    result.window->show();
    product.ClearStartup();
    if (result.virtualDevices) {
        result.window->ShowMessage(QStringLiteral("Virtual devices (no sound card)"));
        result.window->lMessage()->setToolTip(QStringLiteral(
            "No sound card was found, so the recorder uses its built-in virtual devices: a "
            "recording takes a test tone and playback goes nowhere. Sound (the tool bar) shows "
            "the devices."));
    }
    return result;
}

int RunRecorderWindow(int& argc, char** argv, const std::string& fileToOpen) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TaveloLite"));
    QApplication::setApplicationDisplayName(QString());
    ZvStartupResult started = StartRecorder(fileToOpen);
    if (!started.window) return 1;
    return app.exec();
}
