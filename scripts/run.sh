#!/usr/bin/env bash
# Installs what is missing, builds the recorder and starts it. Arguments go to the program,
# so "scripts/run.sh info song.zvw" runs a command of the command-line mode.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# Build messages go to standard error, so a command's own output stays clean for scripts.
bash scripts/build.sh build -DTAVELO_BUILD_TESTS=OFF -DTAVELO_BUILD_BENCH=OFF -- tavelolite >&2

# Without a sound card the recorder uses its built-in virtual devices.
if [ -z "${TAVELOLITE_AUDIO:-}" ] && ! grep -q '^ *[0-9]' /proc/asound/cards 2>/dev/null; then
    export TAVELOLITE_AUDIO=virtual
fi
exec ./build/bin/tavelolite "$@"
