#pragma once

// A JACK server's ports through a client of our own: one input device and one output device,
// both named after the client ("JACK: TaveloLite"), at the server's rate only.
//
// The client is opened when the backend is made (that is how we learn whether a server runs)
// and lives as long as the backend: its ports in_1, in_2, out_1 and out_2 keep their names for
// the whole run, so whatever a user connects to them stays connected from one take to the
// next. The first device opened connects them: as the user left them in an earlier run (the
// connection memory), or else to the server's physical ports. After that we never touch them;
// each close of a device keeps what the user changed in the connection memory.
//
// Three threads meet here:
//   - The server's process callback, which must never wait, lock or allocate. It only moves
//     samples between the ports and two lock-free rings (ZvSampleRing), converting floats
//     exactly (ZvSampleConversion.h), and counts what could not move.
//   - A serving thread of ours (with realtime priority when the server has it), woken by the
//     callback every 512 frames, or every half of the caller's buffer when that is longer (up
//     to 4096 frames), that moves samples between the rings and the queued headers under the
//     device lock, and publishes finished headers. To the device layer it is the audio thread.
//     Waking it every cycle cost more than the rest of the work together (measured on a busy
//     machine: 20 ms of processor time a second at 172 cycles a second).
//   - The caller's thread, and libjack's notification thread (xruns, latency, shutdown).
//
// Input and output of one overdub start in the same cycle: an input started while the output
// is paused waits for the output to go (the engine pauses the output, gives it its first buffer,
// starts the input and lets the output go), so input frame k is always what was heard with
// output frame k, shifted by the same round trip every time.
//
// An output header is finished once its samples are in the ring, which is kept a few of the
// serving thread's intervals ahead of what plays; a close lets what it holds play
// out. Headers are whole frames.
//
// The server's xruns are counted on every device running at the time, as dropped cycles
// (ZvWaveDropouts::serverCycles): what passed through the server in such a cycle may be
// damaged though this client missed nothing. The latencies the server reports for the ports'
// connections make the devices' round trip (ReportedRoundTripFrames).
//
// libjack is loaded at the backend's first use, not linked (its header only).

#include "audio/ZvWaveBackend.h"
