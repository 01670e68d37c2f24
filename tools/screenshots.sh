#!/usr/bin/env bash
# Takes the pictures the README shows: the built program on the bundled data,
# under a virtual X server, once in identify mode and once in player mode with
# the first chord of "01.ply" on the board. Builds nothing itself.
#
#   tools/screenshots.sh [PROGRAM [OUTDIR]]
#
# PROGRAM defaults to build/app/virsalon, OUTDIR to docs/screenshots; the
# bundled data is taken from the build's bundle folder beside the program
# (<program folder>/../bundle). Writes OUTDIR/identify.png and
# OUTDIR/player.png. Needs Xvfb, xdotool and ImageMagick (tools/install-deps.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build/app/virsalon}")
out=${2:-$root/docs/screenshots}
bundle=$(realpath "$(dirname "$program")/../bundle")
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 1; }
[ -f "$bundle/01.crd" ] || { echo "no bundled data at $bundle" >&2; exit 1; }
for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (tools/install-deps.sh)" >&2; exit 1; }
done
mkdir -p "$out"

work=$(mktemp -d)
xvfb_pid=""
pid=""
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8

# Pixels of about the colour of the green (or red) ball on the board.
count_colour() { # PNG COLOUR
    convert "$1" -fuzz 10% -fill black +opaque "$2" -fill white -opaque "$2" -colorspace gray \
        -format '%[fx:round(mean*w*h)]' info:
}
# Waits until the screen shows a chord on the board and saves the window's
# part of it.
shoot() { # NAME
    local shot="$work/$1-screen.png"
    for _ in $(seq 1 60); do
        sleep 0.5
        import -window root "$shot"
        if [ "$(count_colour "$shot" 'srgb(79,218,79)')" -gt 20 ] && [ "$(count_colour "$shot" 'srgb(230,73,73)')" -gt 20 ]; then
            sleep 0.5 # the rest of the window drawn too
            import -window root "$shot"
            # The screen is black around the window (no window manager): cut it away.
            convert "$shot" -trim +repage "$out/$1.png"
            echo "wrote $out/$1.png ($(identify -format '%wx%h' "$out/$1.png"))"
            return 0
        fi
    done
    echo "no chord on the board for $1" >&2
    return 1
}
# Starts the program in a scratch copy of the bundled data with these
# settings, and sets $pid and $window.
start() { # FOLDER SETTINGS
    mkdir -p "$1"
    cp "$bundle"/* "$1/"
    rm -f "$1/sp.ini"
    printf '%b' "$2" >"$1/sp.ini"
    (cd "$1" && exec "$program") >"$1.log" 2>&1 &
    pid=$!
    window=""
    for _ in $(seq 1 100); do
        window=$(xdotool search --onlyvisible --name '^Вирсалон$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { cat "$1.log" >&2; echo "the window did not come up" >&2; exit 1; }
}
stop() {
    kill -TERM "$pid"
    wait "$pid" || true
    pid=""
}

# Identify mode: A minor (chord type 2 of the list), its first fingering.
start "$work/identify" '[Main]\nsbC_Down=False\nsbA_Down=True\nshift1=9\nchordN=9\nlocchordN=1\n'
shoot identify
stop

# Player mode: "01.ply" started with the pedal key; the first chord comes
# after the count-in and the sequence's first delay.
start "$work/player" '[Main]\nmiDef_Checked=False\nmiPlayer_Checked=True\nFPlay=01.ply\n'
sleep 1
xdotool windowfocus --sync "$window"
xdotool key Next
shoot player
stop
