#pragma once

// Real devices through PortAudio (its ALSA, JACK and OSS host APIs as the system's build has
// them). Every PortAudio device with input channels is an input device, every one with output
// channels an output device, in PortAudio's order; a duplex device is in both lists.
//
// Each open device is one callback stream that runs like a sound card: an input from its start
// to its stop or reset, an output from the first buffer written to its pause or reset, whether
// or not buffers are queued meanwhile. What happens when none is depends on where the callback
// runs:
//   - A JACK stream runs inside the server's cycle, which must never wait. Input that finds no
//     buffer is dropped and counted as an overrun (only the rest of a callback whose input
//     filled the last buffer is kept, for the next one); an output with nothing queued plays
//     silence, counted as an underrun once more samples come.
//   - ALSA and OSS streams run on a thread of PortAudio's own, and there the callback waits
//     for the next buffer. For a sound card that is the same as not reading: the card's own
//     buffer fills, and when it overflows the host says so (below). Devices that run faster
//     than real time (ALSA `file` PCMs over `null`, used by the tests) thus neither lose input
//     nor fill their files with silence, and an idle device costs nothing.
// A stream is never stopped and started again while it runs: stopping drops what the host had
// buffered, and a JACK stream that stops loses its connections.
//
// What ALSA or OSS report lost (PortAudio's input overflow and output underflow flags) counts
// as a dropout too, as long as the stream's own clock shows the gap; its length is that gap.
// JACK's flags say only that the server had an xrun somewhere, and are not counted.
//
// JACK carries 32-bit floats. Such streams (PortAudio's JACK devices, and ALSA's jack plugin
// reached through ALSA) are opened in floats and converted here, exactly
// (ZvSampleConversion.h): PortAudio's and the plugin's own conversions scale differently each
// way and truncate, so most samples would come back one step off. Devices that take 16 bits
// natively (ALSA, OSS) get 16-bit streams with dither off.
//
// Each device's name starts with its host API ("ALSA: default", "JACK: system"), so a list
// that also holds our own JACK client's devices says what each is. A JACK device runs at its
// server's rate only (its fixedRate).
//
// The sound system's own complaints (ALSA's error messages when there is no card, the JACK
// client's when no server runs) never reach standard error: ALSA's error handler is silenced
// and standard error is pointed at /dev/null around the PortAudio calls that talk to drivers.
// A failing call leaves the driver's error number and text in LastSystemError /
// LastErrorSource instead.

#include "audio/ZvWaveBackend.h"
