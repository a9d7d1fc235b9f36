#pragma once

// The device check as the windows run it: a temporary engine for the chosen input and output
// devices tries them, and the program-wide results take what it found.

#include "engine/ZvWaveMultitrack.h"

class ZvProgressDisplay;

// Checks the program-wide chosen devices, stepping the display when there is one, and stores
// the results in the program-wide state. Messages of the check go to the prompter.
ZvDeviceCheckResults RunDeviceCheck(ZvProgressDisplay* display);
