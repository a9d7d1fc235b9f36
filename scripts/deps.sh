#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, when they are missing.
# As root it runs apt-get itself; otherwise it prints the line to run and stops.
set -euo pipefail

packages=(
    cmake g++ ninja-build pkg-config
    qt6-base-dev qt6-svg-dev libqt6svg6 fonts-dejavu-core
    portaudio19-dev libasound2-dev libasound2-plugins
    libsndfile1-dev libsoxr-dev libcli11-dev libebur128-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    jackd2 libjack-jackd2-dev alsa-utils
    xvfb xdotool
    ffmpeg desktop-file-utils appstream libxml2-utils dpkg-dev man-db shared-mime-info
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
else
    echo "These Debian packages are missing. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi
