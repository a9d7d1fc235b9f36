#pragma once

// Program-wide state: the sound devices found at start-up, the devices chosen, what the device
// check found, and where recordings live. Only the user-interface thread touches it.

#include "audio/ZvWaveAudio.h"
#include "startup/ZvSettings.h"

#include <string>
#include <vector>

struct ZvProgram {
    std::string RecordingsDirectory;
    int WaveInDeviceCount = 0;
    int WaveOutDeviceCount = 0;
    std::vector<zvaudio::ZvWaveInCaps> WaveInDevices;   // device n-1 of the system is entry n-1
    std::vector<zvaudio::ZvWaveOutCaps> WaveOutDevices;
    int WaveInDeviceId = -1; // -1: the system's preferred device
    int WaveOutDeviceId = -1;
    bool InputUsable = false;
    bool OutputUsable = false;
    bool FullDuplexUsable = false;
    bool FullDuplexAvailable = false;
};

ZvProgram& Program();

// Counts and describes the devices of the chosen backend, and takes the stored device numbers,
// putting back -1 for one that is out of range. Answers the repairs, for the user to be told.
ZvSettingsCheck EnumerateWaveDevices();
// The same, but while both stored choices are the system's preferred devices nothing is listed
// (the counts and descriptions stay as they were): opening the preferred devices needs no list,
// and listing starts every sound system there is.
ZvSettingsCheck TakeStoredDevices();
