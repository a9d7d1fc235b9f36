#pragma once

// Real devices through PortAudio (its ALSA, JACK and OSS host APIs as the system's build has
// them). Every PortAudio device with input channels is an input device, every one with output
// channels an output device, in PortAudio's order; a duplex device is in both lists.
//
// Each open device is one callback stream in 16-bit samples. The stream runs only while it has
// buffers to serve: when its queue runs dry (or it is paused or stopped) the callback finishes
// the stream, and the next buffer starts it again. Idle devices thus cost nothing, and devices
// that run faster than real time (ALSA `file` PCMs over `null`, used by the tests) neither spin
// nor fill their files with silence. Input that arrives in the callback after the last queued
// buffer is full is kept and goes first into the next buffer, so such a device records its
// source without gaps. An output that runs dry plays silence until it gets more.
//
// The sound system's own complaints (ALSA's error messages when there is no card, the JACK
// client's when no server runs) never reach standard error: ALSA's error handler is silenced
// and standard error is pointed at /dev/null around the PortAudio calls that talk to drivers.
// A failing call leaves the driver's error number and text in LastSystemError /
// LastErrorSource instead.

#include "audio/ZvWaveBackend.h"
