#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages needed to build, run and test
# the program. Packages that are already there are left alone.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    qt6-base-dev qt6-base-dev-tools libgl-dev
    fonts-dejavu-core fonts-liberation2
    clang libclang-rt-14-dev
    mpv ffmpeg
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libaubio-dev
    fluidsynth fluid-soundfont-gm sox
    libfluidsynth-dev libfluidsynth3 timgm6mb-soundfont
    libpulse-dev libpulse0 pulseaudio
    xvfb xauth imagemagick xdotool
    desktop-file-utils appstream dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node and npm for the test that reads the ChordPro export with ChordSheetJS;
# a node installed otherwise (it may bring its own npm) is left alone.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    missing+=(nodejs npm)
fi
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
