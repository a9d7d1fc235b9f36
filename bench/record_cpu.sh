#!/usr/bin/env bash
# What a recording costs: CPU seconds (user + system, the whole process) per second of sound
# for `tavelolite record` of a 4-track 44100 Hz recording in real time on the virtual devices
# (the test tone, the default buffer settings), on a quiet machine and again with two busy
# processes running. Goal: at most 0.02.
#
# Usage: bench/record_cpu.sh [SECONDS [RUNS]]   (defaults: 30 seconds, 3 runs each way)
# Uses build/bin/tavelolite, or the program named by TAVELOLITE.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
runs=${2:-3}
exe=${TAVELOLITE:-$PWD/build/bin/tavelolite}
[ -x "$exe" ] || { echo "no program at $exe (build it first)" >&2; exit 1; }

dir=$(mktemp -d)
busy=()
cleanup() {
    for p in "${busy[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

export XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data
export TAVELOLITE_AUDIO=virtual TAVELOLITE_VIRTUAL_PACE=realtime
unset TAVELOLITE_VIRTUAL_INPUT TAVELOLITE_VIRTUAL_OUTPUT TAVELOLITE_VIRTUAL_FAULT

# One recording; prints its CPU seconds per second of sound and of wall time.
record() {
    rm -f "$dir/take.zvw"
    "$exe" create "$dir/take.zvw" --tracks=4 --rate=44100 >/dev/null
    "$exe" set "$dir/take.zvw" --record=1,2 >/dev/null
    # A recording that lost input still costs what it costs: its message is shown, not fatal.
    /usr/bin/time -f '%U %S %e' -o "$dir/time" "$exe" record "$dir/take.zvw" --seconds="$seconds" \
        >/dev/null 2>"$dir/err" || sed 's/^/    /' "$dir/err"
    read -r user sys wall < <(tail -n 1 "$dir/time")
    awk -v u="$user" -v s="$sys" -v w="$wall" -v n="$seconds" \
        'BEGIN { printf "  user %.2f s  sys %.2f s  wall %.2f s  cpu/s of sound %.4f\n", u, s, w, (u + s) / n }'
}

echo "tavelolite record, 4 tracks at 44100 Hz, ${seconds} s of the test tone, default settings"
echo "quiet:"
for _ in $(seq "$runs"); do record; done

for _ in 1 2; do
    sh -c 'while :; do :; done' &
    busy+=($!)
done
echo "with two busy processes:"
for _ in $(seq "$runs"); do record; done
