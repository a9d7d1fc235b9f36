#include "ui/dialogs/ZvDeviceCheck.h"

#include "startup/ZvProgram.h"
#include "ui/dialogs/ZvWindowHost.h"

ZvDeviceCheckResults RunDeviceCheck(ZvProgressDisplay* display) {
    ZvProgram& program = Program();
    ZvDeviceCheckResults results;
    {
        ZvWaveMultitrack engine(&WindowHost());
        engine.setWaveInDeviceId(program.WaveInDeviceId);
        engine.setWaveOutDeviceId(program.WaveOutDeviceId);
        engine.CheckFullDuplex(display, results);
    }
    program.InputUsable = results.InputUsable;
    program.OutputUsable = results.OutputUsable;
    program.FullDuplexUsable = results.FullDuplexUsable;
    return results;
}
