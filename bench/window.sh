#!/usr/bin/env bash
# The window's costs on the virtual devices, offscreen: time to the shown window (and of its
# device check, which the goal leaves out), the idle window's CPU over SECONDS, and the CPU of
# a SECONDS-long real-time playback of 4 tracks from the window with the meters on. Goals:
# under 0.5 s apart from the device check; under 0.002 CPU s per s idle; under 0.03 CPU s per s
# of sound while playing.
#
#   bash bench/window.sh [BUILD_DIR] [SECONDS]      (defaults: build, 30)
#
# Needs sox and a build with TAVELO_BUILD_BENCH=ON; QT_QPA_PLATFORM=xcb under Xvfb works too.
set -euo pipefail

build=${1:-build}
seconds=${2:-30}
bench=$(realpath "$build/bin/window_bench")
exe=$(realpath "$build/bin/tavelolite")
command -v sox >/dev/null || { echo "window.sh: sox is needed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-windowbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export TAVELOLITE_AUDIO=virtual TAVELOLITE_VIRTUAL_PACE=realtime
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

rate=44100
sox -q -D -n -r $rate -c 4 -b 16 -e signed -t raw frames.raw \
    synth "$seconds" sine 220 sine 330 square 440 pinknoise gain -6
"$exe" create song.zvw --tracks=4 --rate=$rate --title="Window benchmark" >/dev/null
truncate -s 3000 song.zvw
cat frames.raw >>song.zvw
"$exe" set song.zvw --play=1,2,3,4 --record= --pan=1:-24,2:-8,3:8,4:24 >/dev/null

# The first start writes the first run's settings; the figures are of the starts after it.
"$bench" startup song.zvw >/dev/null 2>&1 || true
echo "Start-up to the shown window (ms), its device check (ms), the rest (ms):"
for round in 1 2 3 4 5; do
    read -r shown check < <("$bench" startup song.zvw 2>/dev/null)
    echo "  $shown $check $((shown - check))"
done
echo "Idle window with a recording open, CPU s per s over $seconds s:"
echo "  $("$bench" idle "$seconds" song.zvw 2>/dev/null)"
echo "Playback of 4 tracks with meters from the window, CPU s per s of sound, wall s, outcome:"
echo "  $("$bench" play song.zvw 2>/dev/null)"
