#pragma once

// The built-in virtual devices: one input, "Virtual Input", and one output, "Virtual Output",
// both stereo, reporting every standard format (what they open is what the layer opens: 16-bit
// PCM). Each open device runs its own clock thread. Each can be open once at a time (a second
// open answers kAllocated).
//
// Settings come from the environment and are read at every open:
//
//   TAVELOLITE_VIRTUAL_INPUT=FILE
//       Raw signed 16-bit little-endian samples, interleaved in the channel count the input
//       was opened with, read from the start at each open; silence after the end. Without it
//       the input is a steady test tone: left 440 Hz, right 660 Hz (mono: 440 Hz), at a
//       quarter of full scale (about -12 dBFS).
//   TAVELOLITE_VIRTUAL_OUTPUT=FILE
//       Every sample played is appended there, raw, in the opened format; the file is
//       truncated at each open. Only samples of written buffers are captured: the time the
//       output spends starved or paused leaves no trace.
//   TAVELOLITE_VIRTUAL_PACE=realtime|fast
//       realtime (the default): buffers are consumed and filled at the sample rate, in steps
//       of 20 ms as a sound card's periods would be. Input that finds no buffer queued is
//       dropped and counted as an overrun; an output that runs dry plays silence, counted as an
//       underrun once it is given more. fast: each buffer is finished as soon as it is handed
//       over (input: once started), in order; the input then never loses samples, whatever
//       the caller's speed, and nothing is ever counted as lost.
//   TAVELOLITE_VIRTUAL_LOOPBACK=FRAMES
//       A cable from the output to the input, for round trips without hardware: from each
//       start, the input hears what the output plays FRAMES frames later (0 to 480000),
//       silence before the first, in the input's channel count (mono hears the left channel).
//       Input frame k of a start is output frame k - FRAMES, however the two clocks run: while
//       an output is open the input runs on what it plays (in realtime also the silence it
//       plays while it runs dry; a paused output is not heard and holds the input up). With no
//       output open the input hears silence. TAVELOLITE_VIRTUAL_INPUT is then not read. Set it
//       for both devices' opens.
//   TAVELOLITE_VIRTUAL_DEVICES=both|in|out|none
//       Which of the two devices exist (both when not set), read whenever the devices are
//       counted: a machine with only an input, only an output or no sound device at all.
//   TAVELOLITE_VIRTUAL_FAULT=ITEM[,ITEM...]
//       Injected failures for tests. An ITEM is
//           CALL=CODE        every such call answers CODE (a non-zero result code) and does
//                            nothing else
//           CALL=CODE@N      only the N-th such call (counting from 1) does so
//           never-complete=in|out[@N]
//                            the N-th buffer handed to the device (1 when not given) and every
//                            one after it are never finished; only a reset returns them (a
//                            stalled device: what it cannot serve is not counted as lost)
//       CALL is one of
//           open-in  open-out  prepare-in  prepare-out  unprepare-in  unprepare-out
//           add  write  start  stop  pause  restart  reset-in  reset-out  close-in  close-out
//       Opens and closes are counted over the life of the program, starting again whenever
//       the variable's value changes at an open; the other calls and the buffers are counted
//       from the device's open. Example: "open-in=4,add=34@3,never-complete=out@2".
//
// A malformed value of any of these makes the open answer kInvalidParameter, and
// LastErrorSource names the setting and what is wrong with it.

#include "audio/ZvWaveBackend.h"
