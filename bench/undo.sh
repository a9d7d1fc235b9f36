#!/usr/bin/env bash
# What the undo journal costs: a 30 s overdub of 2 tracks (stereo input) over a 4-track
# recording of sound at 44100 Hz, in real time on the virtual devices with the meters on, with
# its undo journal and without it, side by side: (user + system) CPU seconds per second of sound
# of the whole process, the median of ROUNDS, at the window's first-run settings (2 s, 8
# buffers, blocks of 2) and at the command line's (0.25 s, 8, 1), written through as the
# program does unless told otherwise; then how large the journal is, and the time an undo takes.
# The goal is at most 0.02 with the journal.
#
#   bash bench/undo.sh [BUILD_DIR] [SECONDS] [ROUNDS]      (defaults: build, 30, 1)
#
# Needs sox and a build with TAVELO_BUILD_BENCH=ON. Everything it makes lives in a temporary
# folder removed at the end (TMPDIR chooses the disk).
set -euo pipefail

build=${1:-build}
seconds=${2:-30}
rounds=${3:-1}
bench=$(realpath "$build/bin/pass_bench")
exe=$(realpath "$build/bin/tavelolite")
command -v sox >/dev/null || { echo "undo.sh: sox is needed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-undobench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export TAVELOLITE_AUDIO=virtual TAVELOLITE_VIRTUAL_PACE=realtime

rate=44100
sox -q -D -n -r $rate -c 4 -b 16 -e signed -t raw frames.raw \
    synth $((seconds + 5)) sine 220 sine 330 square 440 pinknoise gain -6
sox -q -D -n -r $rate -c 2 -b 16 -e signed -t raw input.raw synth $((seconds + 5)) sine 550 pinknoise gain -6
"$exe" create rec.zvw --tracks=4 --rate=$rate --title="Undo benchmark" >/dev/null
truncate -s 3000 rec.zvw # the frames start at byte 3000
cat frames.raw >>rec.zvw
"$exe" set rec.zvw --play=1,2,3,4 --record=3,4 --playback-mode=stereo --record-mode=stereo
cp rec.zvw original.zvw
export TAVELOLITE_VIRTUAL_INPUT=$work/input.raw

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "Overdub of 2 tracks over 4, $seconds s of sound in real time: CPU seconds per second of sound"
for settings in "2 8 2" "0.25 8 1"; do
    declare -A per=()
    for ((round = 1; round <= rounds; round++)); do
        # Side by side: each round runs both, the journal's turn first and second in turn.
        order=("journal" "nojournal")
        ((round % 2 == 0)) && order=("nojournal" "journal")
        for what in "${order[@]}"; do
            cp original.zvw rec.zvw
            rm -f .rec.zvw.undo .rec.zvw.redo
            extra=()
            [ "$what" = nojournal ] && extra=(nojournal)
            read -r u s < <(/usr/bin/time -f "%U %S" "$bench" overdub rec.zvw "$seconds" $settings "${extra[@]}" 2>&1 >/dev/null | tail -1)
            per[$what]+="$(awk -v u="$u" -v s="$s" -v n="$seconds" 'BEGIN { printf "%.4f", (u + s) / n }') "
            # The last overdub with its journal, for the journal's size and an undo of it.
            if [ "$what" = journal ]; then
                mkdir -p kept
                cp rec.zvw kept/rec.zvw
                cp .rec.zvw.undo kept/.rec.zvw.undo
            fi
        done
    done
    for what in journal nojournal; do
        printf "  %-12s %-9s %s  (rounds: %s)\n" "${settings// / \/ }" "$what" "$(echo "${per[$what]}" | median)" "${per[$what]}"
    done
    unset per
done
cd kept
journal=$(stat -c %s .rec.zvw.undo)
recording=$(stat -c %s rec.zvw)
awk -v j="$journal" -v r="$recording" -v n="$seconds" 'BEGIN {
    printf "Journal of an overdub: %d bytes, %.1f KB per second of sound (the recording: %d bytes)\n", j, j / 1024 / n, r }'
/usr/bin/time -f "Undo of it: %e s wall, %U + %S s CPU" "$exe" undo rec.zvw >/dev/null
cmp -s rec.zvw ../original.zvw && echo "The recording is as it was before the overdub." ||
    echo "The recording differs from what it was before the overdub!"
