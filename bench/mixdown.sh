#!/usr/bin/env bash
# The mixdown's speed, side by side in one run: `tavelolite mixdown` of a 10-minute 4-track
# 44100 Hz recording to headerless samples, sox doing the same gains and pans with remix (no
# dither), and cp of the recording file. The three commands take turns, round after round, so
# that a machine whose speed drifts slows all three alike; every output is removed before the
# next command runs, so none of them pays for replacing a file. Medians are reported, with
# the ratios the mixdown is judged by (at least 8 times faster than sox, at most 1.5 times cp).
#
#   bash bench/mixdown.sh [BUILD_DIR] [ROUNDS]      (defaults: build, 7)
#
# Needs sox. Everything it makes lives in a temporary folder (about 600 MB) removed at the end.
set -euo pipefail

build=${1:-build}
rounds=${2:-7}
exe=$(realpath "$build/bin/tavelolite")
command -v sox >/dev/null || { echo "mixdown.sh: sox is needed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-mixbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

rate=44100
seconds=600
tracks=4
# Every track different: two tones, a square wave and pink noise.
sox -q -D -n -r $rate -c $tracks -b 16 -e signed -t raw frames.raw \
    synth $seconds sine 220 sine 330 square 440 pinknoise gain -6
"$exe" create rec.zvw --tracks=$tracks --rate=$rate --title="Mixdown benchmark" >/dev/null
truncate -s 3000 rec.zvw # the frames start at byte 3000
cat frames.raw >>rec.zvw

pans=(-24 -8 8 24)
vols=(40 56 80 100)
pan_opt=""
vol_opt=""
left=""
right=""
for t in 0 1 2 3; do
    n=$((t + 1))
    pan_opt+="${pan_opt:+,}$n:${pans[t]}"
    vol_opt+="${vol_opt:+,}$n:${vols[t]}"
    # The recorder's gains (four tracks divide by 2), as multipliers of full scale 2^14.
    g=$((256 - vols[t]))
    l=$(((g * (32 - pans[t]) - 1) / 2))
    r=$(((g * (32 + pans[t]) - 1) / 2))
    left+="${left:+,}${n}v$(awk -v a=$l 'BEGIN { printf "%.9f", a / 16384 }')"
    right+="${right:+,}${n}v$(awk -v a=$r 'BEGIN { printf "%.9f", a / 16384 }')"
done
"$exe" set rec.zvw --play=1,2,3,4 --pan="$pan_opt" --volume="$vol_opt" --playback-mode=stereo

# sox reads the same frames without the recording's header (it has no way to skip it).
run_ours() { "$exe" mixdown rec.zvw ours.raw >/dev/null; }
run_sox() { sox -D -t raw -r $rate -e signed -b 16 -c $tracks frames.raw -t raw sox.raw remix -m "$left" "$right"; }
run_cp() { cp rec.zvw copy.zvw; }

names=(ours sox cp)
declare -A wall user sys cpu
TIMEFORMAT='%R %U %S'
# Round 0 warms the caches and is not counted.
for ((round = 0; round <= rounds; round++)); do
    for name in "${names[@]}"; do
        rm -f ours.raw sox.raw copy.zvw
        times=$({ time "run_$name" 2>/dev/null; } 2>&1)
        if ((round > 0)); then
            read -r w u s <<<"$times"
            wall[$name]+="$w "
            user[$name]+="$u "
            sys[$name]+="$s "
            cpu[$name]+="$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }') "
        fi
    done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The two mixes agree to within sox's rounding (it rounds where the recorder floors): compare
# the first ten seconds sample by sample.
run_ours
run_sox
bytes=$((rate * 10 * 4))
maxdiff=$(paste <(head -c $bytes ours.raw | od -An -v -td2 -w2) <(head -c $bytes sox.raw | od -An -v -td2 -w2) |
    awk '{ d = $1 - $2; if (d < 0) d = -d; if (d > m) m = d } END { print m + 0 }')
same_size=$([ "$(stat -c %s ours.raw)" = "$(stat -c %s sox.raw)" ] && echo yes || echo no)

echo "Mixdown of a ${seconds} s ${tracks}-track ${rate} Hz recording ($(stat -c %s rec.zvw) bytes) to stereo raw;"
echo "$rounds rounds, medians; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %9s %9s %9s %9s\n' "" "wall s" "cpu s" "user s" "sys s"
for name in "${names[@]}"; do
    printf '%-6s %9.3f %9.3f %9.3f %9.3f\n' "$name" "$(median <<<"${wall[$name]}")" \
        "$(median <<<"${cpu[$name]}")" "$(median <<<"${user[$name]}")" "$(median <<<"${sys[$name]}")"
done
# On a busy machine the wall times wait for a processor too; the processor time is steadier.
for figure in wall cpu; do
    declare -n f=$figure
    awk -v what=$figure -v o="$(median <<<"${f[ours]}")" -v s="$(median <<<"${f[sox]}")" \
        -v c="$(median <<<"${f[cp]}")" -v d=$seconds 'BEGIN {
        printf "%-4s: mixdown %.0f x real time; sox / mixdown = %.2f (goal >= 8); mixdown / cp = %.2f (goal <= 1.5)\n",
            what, d / o, s / o, o / c
    }'
done
echo "outputs of equal size: $same_size; largest difference from sox over the first 10 s: $maxdiff"
