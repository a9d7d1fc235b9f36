#!/usr/bin/env bash
# The JACK devices in real time, on a JACK server of the script's own (jackd, dummy driver,
# 44100 Hz, 256-frame periods, realtime priority where the machine allows it):
#
#  1. What an overdub costs: CPU seconds (user + system, the whole process) per second of sound
#     of `tavelolite overdub` of a 4-track recording (tracks 1 and 2 played, 3 and 4 recorded
#     from the output wired to the input), SECONDS long, at the command line's buffer settings
#     when nothing is stored (0.25 s, 8 buffers, blocks of 1) and at the window's first-run
#     ones (2 s, 8, 2); on the default devices (our JACK client beside PortAudio) and with
#     --audio=jack, and the same overdub on the virtual devices beside them. Goal: at most 0.02.
#     Beside them, in the same run, what any JACK client costs on this machine: jack_thru (a
#     client that only copies its two inputs to its two outputs, the floor: the server wakes
#     every client once a cycle), and jack_rec recording two channels to a file.
#  2. The shortest buffer setting that stays exact under load: overdubs of 10 s, with two busy
#     processes running, from the shortest buffers up; each says whether every sample came
#     back (over the first 9 s, tracks 3 and 4 hold the mix of 1 and 2, in time once the round
#     trip of the wiring is measured) and whether the pass said it lost anything.
#
#   bash bench/jack.sh [BUILD_DIR] [SECONDS]      (defaults: build, 30)
#
# Needs jackd (jackd2) and sox. Everything it makes lives in a temporary folder removed at the
# end.
set -euo pipefail

build=${1:-build}
seconds=${2:-30}
exe=$(realpath "$build/bin/tavelolite")
command -v sox >/dev/null || { echo "jack.sh: sox is needed" >&2; exit 1; }
command -v jackd >/dev/null || { echo "jack.sh: jackd is needed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-jackbench.XXXXXX")
jackd_pid=""
busy=()
cleanup() {
    for p in "${busy[@]}"; do kill "$p" 2>/dev/null || true; done
    [ -n "$jackd_pid" ] && kill "$jackd_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
unset TAVELOLITE_AUDIO TAVELOLITE_VIRTUAL_INPUT TAVELOLITE_VIRTUAL_OUTPUT TAVELOLITE_VIRTUAL_FAULT

rate=44100 period=256
export JACK_DEFAULT_SERVER=tavelo-bench-$$ JACK_NO_AUDIO_RESERVATION=1
scheduling=-R
chrt -f 1 true 2>/dev/null || scheduling=--no-realtime
jackd -n "$JACK_DEFAULT_SERVER" $scheduling -t 10000 -d dummy -r $rate -p $period >jackd.log 2>&1 &
jackd_pid=$!
for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q system:capture_1 && break; sleep 0.1; done
echo "jackd $scheduling, dummy driver, $rate Hz, $period-frame periods"

# The recorder's ports as the user wired them: each output into the input of the same number,
# and on to the speakers (the connection memory of the settings store).
mkdir -p config/TaveloLite
printf '[SoundCard]\nJackConnections="in_1=TaveloLite:out_1\\nin_2=TaveloLite:out_2\\nout_1=system:playback_1\\nout_2=system:playback_2\\n"\n' \
    >config/TaveloLite/TaveloLite.ini

# A recording a little longer than the passes, tracks 1 and 2 sound, 3 and 4 to be recorded.
song() { # SECONDS FILE
    sox -q -D -n -r $rate -c 4 -b 16 -e signed -t raw frames.raw \
        synth $(($1 + 2)) sine 220 pinknoise sine 330 sine 440 gain -6
    rm -f "$2"
    "$exe" create "$2" --tracks=4 --rate=$rate >/dev/null
    truncate -s 3000 "$2"
    cat frames.raw >>"$2"
    "$exe" set "$2" --play=1,2 --record=3,4 --pan=1:-16,2:16 --volume=1:40,2:56 \
        --playback-mode=stereo --record-mode=stereo >/dev/null
}

# One overdub; prints its CPU seconds per second of sound, and what it said on failing.
overdub() { # FILE SECONDS SLICE BUFFERS BLOCK [--audio=...]
    /usr/bin/time -f '%U %S %e' -o time.txt "$exe" overdub "$1" --seconds="$2" \
        --time-slice="$3" --buffers="$4" --block-size="$5" ${6:+"$6"} >/dev/null 2>err.txt || true
    read -r u s w < <(tail -n 1 time.txt)
    awk -v u="$u" -v s="$s" -v n="$2" 'BEGIN { printf "%.4f", (u + s) / n }'
}

echo
echo "1. CPU seconds per second of sound, whole process, a $seconds s overdub in real time:"
song "$seconds" rec.zvw
for settings in "0.25 8 1" "2 8 2"; do
    set -- $settings
    jackdefault=$(overdub rec.zvw "$seconds" "$1" "$2" "$3")
    said_default=$(sed -n 's/.*Overdub: \(.*\)\. A .*/\1/p' err.txt | head -n 1)
    jackonly=$(overdub rec.zvw "$seconds" "$1" "$2" "$3" --audio=jack)
    virtual=$(TAVELOLITE_VIRTUAL_PACE=realtime overdub rec.zvw "$seconds" "$1" "$2" "$3" --audio=virtual)
    printf "  %-12s default devices %s   --audio=jack %s   virtual devices %s\n" \
        "${settings// / \/ }" "$jackdefault" "$jackonly" "$virtual"
    [ -n "$said_default" ] && echo "    (the default devices' pass said: $said_default)"
done

# JACK's own example clients, for the floor and a recorder of the server's own.
client_cpu() { # SECONDS COMMAND...
    local n=$1; shift
    /usr/bin/time -f '%U %S %e' -o time.txt "$@" >/dev/null 2>&1 || true
    read -r u s w < <(tail -n 1 time.txt)
    awk -v u="$u" -v s="$s" -v n="$n" 'BEGIN { printf "%.4f", (u + s) / n }'
}
if command -v jack_thru >/dev/null && command -v jack_rec >/dev/null; then
    thru=$(client_cpu "$seconds" timeout -s INT "$seconds" jack_thru)
    rec=$(client_cpu "$seconds" jack_rec -f rec.wav -d "$seconds" system:capture_1 system:capture_2)
    printf "  beside them: jack_thru (the floor of any client) %s   jack_rec (2 channels to a file) %s\n" \
        "$thru" "$rec"
fi

echo
echo "2. Exactness under load (two busy processes), 10 s overdubs on the default devices:"
for _ in 1 2; do (while :; do :; done) & busy+=($!); done
song 10 exact.zvw
# What the overdub plays: the same mix through the virtual output, at once.
TAVELOLITE_VIRTUAL_PACE=fast TAVELOLITE_VIRTUAL_OUTPUT=$work/mix.raw \
    "$exe" play exact.zvw --audio=virtual --seconds=10 >/dev/null
mixbytes=$(( 9 * rate * 4 )) # the overdub covers at least the first 9 s
# The round trip of the wiring, measured once as a musician would: then each overdub lands in
# time, and tracks 3 and 4 hold exactly what was played.
"$exe" latency --rate=$rate >latency.txt 2>&1 || { cat latency.txt >&2; exit 1; }
echo "  (measured first: $(head -n 1 latency.txt))"
for settings in "0.1 32 1" "0.1 16 1" "0.1 8 1" "0.1 4 1" "0.25 8 1" "0.1 2 1" "0.5 8 1"; do
    set -- $settings
    cp exact.zvw take.zvw
    overdub take.zvw 10 "$1" "$2" "$3" >/dev/null
    said=$(sed -n 's/.*Overdub: \(.*\)\. A .*/\1/p' err.txt | head -n 1)
    # Tracks 3 and 4, in time with what was played.
    tail -c +3001 take.zvw >take.raw
    sox -q -t raw -r $rate -e signed -b 16 -c 4 take.raw -t raw recorded.raw remix 3 4
    if cmp -s -n "$mixbytes" recorded.raw mix.raw; then exact="exact"; else exact="NOT exact"; fi
    printf "  %-12s (%5.1f ms buffers)  %-9s  %s\n" "${settings// / \/ }" \
        "$(awk -v t="$1" -v n="$2" 'BEGIN { print 1000 * t / n }')" "$exact" "${said:-nothing lost}"
done
