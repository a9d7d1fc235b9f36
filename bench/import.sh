#!/usr/bin/env bash
# The import's speed, side by side in one run: `tavelolite import` of a 10-minute stereo
# 48000 Hz WAV into two tracks of a 44100 Hz recording (converted in libsoxr's high quality),
# against sox converting the same file to headerless 44100 Hz samples (its rate effect's default
# high quality, no dither). They take turns, round after round, so a machine whose speed drifts
# slows both alike; medians are reported, with the ratio.
#
#   bash bench/import.sh [BUILD_DIR] [ROUNDS]      (defaults: build, 5)
#
# Needs sox. Everything it makes lives in a temporary folder (about 300 MB) removed at the end.
set -euo pipefail

build=${1:-build}
rounds=${2:-5}
exe=$(realpath "$build/bin/tavelolite")
command -v sox >/dev/null || { echo "import.sh: sox is needed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-importbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data

seconds=600
sox -q -D -n -r 48000 -c 2 -b 16 in.wav synth $seconds sine 220 pinknoise gain -6

# A fresh, empty recording for each import: every round writes the same 10 minutes anew.
run_ours() {
    rm -f rec.zvw
    "$exe" create rec.zvw --tracks=2 --rate=44100 >/dev/null
    "$exe" import rec.zvw in.wav --track=1,2 >/dev/null
}
run_sox() { rm -f sox.raw; sox -D in.wav -t raw -r 44100 -e signed -b 16 sox.raw; }

names=(ours sox)
declare -A wall cpu
TIMEFORMAT='%R %U %S'
# Round 0 warms the caches and is not counted.
for ((round = 0; round <= rounds; round++)); do
    for name in "${names[@]}"; do
        times=$({ time "run_$name" 2>/dev/null; } 2>&1)
        if ((round > 0)); then
            read -r w u s <<<"$times"
            wall[$name]+="$w "
            cpu[$name]+="$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }') "
        fi
    done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Both give as many frames, and the same sound to within the two converters' differences.
frames=$((($(stat -c %s rec.zvw) - 3000) / 4))
echo "Import of a ${seconds} s stereo 48000 Hz WAV into a 44100 Hz recording ($frames frames;" \
    "sox: $(($(stat -c %s sox.raw) / 4)));"
echo "$rounds rounds, medians; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %9s %9s\n' "" "wall s" "cpu s"
for name in "${names[@]}"; do
    printf '%-6s %9.3f %9.3f\n' "$name" "$(median <<<"${wall[$name]}")" "$(median <<<"${cpu[$name]}")"
done
for figure in wall cpu; do
    declare -n f=$figure
    awk -v what=$figure -v o="$(median <<<"${f[ours]}")" -v s="$(median <<<"${f[sox]}")" \
        -v d=$seconds 'BEGIN { printf "%-4s: import %.0f x real time; import / sox = %.2f\n", what, d / o, o / s }'
done
