#!/usr/bin/env bash
# Processor time of the real-time passes: a 4-track stereo playback with its meters, and an
# overdub (two tracks recorded from stereo input while the other two play, meters on), each
# SECONDS of sound in real time on the virtual devices, whole process: (user + system) seconds
# per second of sound, the median of ROUNDS. Once at the window's first-run settings (2 s, 8
# buffers, blocks of 2) and once at the command line's when nothing is stored (0.25 s, 8, 1).
# The goal is at most 0.02 for each.
#
#   bash bench/passes.sh [BUILD_DIR] [SECONDS] [ROUNDS]      (defaults: build, 30, 1)
#
# Needs sox and a build with TAVELO_BUILD_BENCH=ON. Everything it makes lives in a temporary
# folder removed at the end.
set -euo pipefail

build=${1:-build}
seconds=${2:-30}
rounds=${3:-1}
bench=$(realpath "$build/bin/pass_bench")
exe=$(realpath "$build/bin/tavelolite")
command -v sox >/dev/null || { echo "passes.sh: sox is needed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-passbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export TAVELOLITE_AUDIO=virtual TAVELOLITE_VIRTUAL_PACE=realtime

rate=44100
# A recording a little longer than the passes, every track different; stereo input to record.
sox -q -D -n -r $rate -c 4 -b 16 -e signed -t raw frames.raw \
    synth $((seconds + 5)) sine 220 sine 330 square 440 pinknoise gain -6
sox -q -D -n -r $rate -c 2 -b 16 -e signed -t raw input.raw synth $((seconds + 5)) sine 550 pinknoise gain -6
"$exe" create rec.zvw --tracks=4 --rate=$rate --title="Pass benchmark" >/dev/null
truncate -s 3000 rec.zvw # the frames start at byte 3000
cat frames.raw >>rec.zvw
"$exe" set rec.zvw --play=1,2,3,4 --record=3,4 --pan=1:-24,2:-8,3:8,4:24 --volume=1:40,2:56,3:80,4:100 \
    --playback-mode=stereo --record-mode=stereo
export TAVELOLITE_VIRTUAL_INPUT=$work/input.raw

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "CPU seconds per second of sound, whole process, $seconds s of sound in real time:"
for settings in "2 8 2" "0.25 8 1"; do
    for what in play overdub; do
        per=""
        for ((round = 1; round <= rounds; round++)); do
            read -r u s w < <(/usr/bin/time -f "%U %S %e" "$bench" "$what" rec.zvw "$seconds" $settings 2>&1 >/dev/null | tail -1)
            per+="$(awk -v u="$u" -v s="$s" -v n="$seconds" 'BEGIN { printf "%.4f", (u + s) / n }') "
        done
        printf "  %-8s %-10s %s  (rounds: %s)\n" "$what" "${settings// / \/ }" "$(echo "$per" | median)" "$per"
    done
done
