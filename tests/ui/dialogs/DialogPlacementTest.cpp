/*
 * Builds five dialogs without showing them and checks the size and place each has given itself on
 * the primary screen.
 */
#include "DialogTestSupport.h"

#include "startup/ZvProgram.h"
#include "ui/dialogs/fCheckSoundCardDisp.h"
#include "ui/dialogs/fNewFile.h"
#include "ui/dialogs/fOptions.h"
#include "ui/dialogs/fSoundCard.h"
#include "ui/dialogs/fWaveform.h"

#include <QScreen>

using namespace dialogtest;

TEST_F(DialogTest, EveryDialogCentresItselfAtItsDesignedSize) {
    EnumerateWaveDevices();
    ZvNullHost host;
    ZvWaveMultitrack engine(&host);
    fNewFile chooser;
    fOptions options;
    fSoundCard soundCard;
    fCheckSoundCardDisp check;
    fWaveform waveform(engine);
    const QPoint middle = QGuiApplication::primaryScreen()->geometry().center();
    const std::pair<QWidget*, QSize> windows[] = {
        {&chooser, {531, 449}}, {&options, {410, 400}},  {&soundCard, {397, 439}},
        {&check, {365, 47}},    {&waveform, {312, 248}},
    };
    for (const auto& [w, designed] : windows) {
        // Names the dialog in a failure message, since all five share the checks below.
        SCOPED_TRACE(w->objectName().toStdString());
        // The designed size is a lower bound, so a larger dialog passes too.
        EXPECT_GE(w->width(), designed.width());
        EXPECT_GE(w->height(), designed.height());
        // The distance adds both axes; 2 leaves room for one pixel of rounding on each when sizes
        // are halved.
        EXPECT_LE((w->geometry().center() - middle).manhattanLength(), 2);
    }
}
