#!/usr/bin/env bash
# The installed program, as a user gets it: "cmake --install" into a scratch
# DESTDIR, the desktop files checked by their validators, then the installed
# program started in an empty folder with the user's data folder and the
# system data folders pointed at scratch folders.
#
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
xvfb_pid=""
pid=""
mounted=""
cleanup() {
    # A program left running by a failed check goes too.
    if [ -n "$pid" ]; then kill -9 "$pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    if [ -n "$mounted" ]; then umount "$mounted" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
check() { echo "ok: $*"; }

root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log"
prefix="$root/usr"
program="$prefix/bin/virsalon"
id=ru.virsalon.Virsalon

# ---------------------------------------------------------------- layout
[ -x "$program" ] || fail "no program in bin/"
for f in 01.crd cnamlong.crd cnamshrt.crd help.rtf 01.ply 01.mp3 blues.ply shapes.ply waltz-capo2.ply; do
    [ -f "$prefix/share/virsalon/$f" ] || fail "share/virsalon/$f missing"
done
[ ! -e "$prefix/share/virsalon/sp.ini" ] || fail "a settings file was installed"
[ -f "$prefix/share/applications/$id.desktop" ] || fail "no desktop entry"
[ -f "$prefix/share/metainfo/$id.metainfo.xml" ] || fail "no metainfo"
[ -f "$prefix/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
for size in 16 24 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -f "$png" ] || fail "no ${size}px icon"
    [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "${size}px icon has the wrong size"
done
check "install layout"

desktop-file-validate "$prefix/share/applications/$id.desktop"
grep -qx 'Exec=virsalon' "$prefix/share/applications/$id.desktop" || fail "desktop entry does not start virsalon"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
check "desktop entry and metainfo validate"

# ---------------------------------------------------------------- Debian package
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(find "$work/deb" -maxdepth 1 -name 'virsalon_*.deb' | head -n 1)
[ -n "$deb" ] || fail "no .deb made"
grep -q 'libqt6widgets6' <<<"$(dpkg-deb -f "$deb" Depends)" || fail "Depends lacks the Qt libraries: $(dpkg-deb -f "$deb" Depends)"
[ "$(dpkg-deb -f "$deb" Recommends)" = mpv ] || fail "mpv is not recommended"
contents=$(dpkg-deb -c "$deb")
grep -q ' ./usr/share/virsalon/01.crd$' <<<"$contents" || fail "the package lacks the data"
check "Debian package $(basename "$deb"): Depends $(dpkg-deb -f "$deb" Depends)"

# ---------------------------------------------------------------- command line
grep -qx 'virsalon [0-9.]*' <<<"$("$program" --version)" || fail "--version"
grep -q -- '--data' <<<"$("$program" --help)" || fail "--help"
if "$program" --no-such-option 2>"$work/err"; then fail "an unknown option was accepted"; fi
grep -q 'no-such-option' "$work/err" || fail "an unknown option was not named"
check "--version, --help and a wrong option answer without a display"

# ---------------------------------------------------------------- runs
export XDG_DATA_DIRS="$work/nowhere:$prefix/share"
export LSAN_OPTIONS="${LSAN_OPTIONS:-}"
sigterm_caught() { # PID: true once the program has its handler for SIGTERM
    local mask
    mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
    [ -n "$mask" ] && (( (16#$mask >> 14) & 1 ))
}
# start_program FOLDER LOG [ARGS...]: runs the installed program in FOLDER;
# sets $pid and waits until it is ready for a signal.
start_program() {
    local folder=$1 log=$2
    shift 2
    (cd "$folder" && exec "$program" "$@") >"$log" 2>&1 &
    pid=$!
    for _ in $(seq 1 300); do
        sigterm_caught "$pid" && return 0
        kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "the program ended at start"; }
        sleep 0.1
    done
    fail "the program did not come up within 30 s"
}
# stop_program SIGNAL [SECONDS]: sends it and waits for the end (30 s unless
# told); the status must be 0.
stop_program() {
    local limit=${2:-30}
    kill "-$1" "$pid"
    local status=0
    for _ in $(seq 1 $((limit * 10))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end within $limit s of SIG$1"
    wait "$pid" || status=$?
    pid=""
    [ "$status" -eq 0 ] || fail "the program ended with status $status after SIG$1"
}

# 1. Under an X server: the first chord is drawn; SIGTERM saves and quits.
home1="$work/home1"; start1="$work/start1"
mkdir -p "$home1" "$start1"
export XDG_DATA_HOME="$home1"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 start_program "$start1" "$work/run1.log"
count_colour() { # PNG COLOUR: pixels of about that colour
    convert "$1" -fuzz 10% -fill black +opaque "$2" -fill white -opaque "$2" -colorspace gray \
        -format '%[fx:round(mean*w*h)]' info:
}
# The board of the first chord (C major, variant 1) has a green and a red
# ball in front of the nut; the empty board has neither colour.
for _ in $(seq 1 20); do
    sleep 0.5
    DISPLAY=":$(cat "$work/display")" import -window root "$work/shot.png"
    green=$(count_colour "$work/shot.png" 'srgb(79,218,79)')
    red=$(count_colour "$work/shot.png" 'srgb(230,73,73)')
    [ "$green" -gt 20 ] && [ "$red" -gt 20 ] && break
done
[ "$green" -gt 20 ] && [ "$red" -gt 20 ] || fail "no chord on the board (green $green, red $red pixels)"
stop_program TERM
kill "$xvfb_pid"; xvfb_pid=""
[ -d "$home1/virsalon" ] || fail "no user data folder"
[ "$(stat -c %a "$home1/virsalon")" = 700 ] || fail "user data folder is not 0700"
[ -f "$home1/virsalon/sp.ini" ] || fail "SIGTERM saved nothing"
grep -q '^NormPos=' "$home1/virsalon/sp.ini" || fail "the window state was not saved"
[ -z "$(ls -A "$start1")" ] || fail "the program wrote into the folder it was started in"
for f in 01.crd cnamlong.crd cnamshrt.crd help.rtf 01.ply 01.mp3; do
    cmp -s "$prefix/share/virsalon/$f" "$home1/virsalon/$f" || fail "$f not copied to the user data folder"
done
check "installed program draws the first chord; SIGTERM saves sp.ini in the user data folder only"

# 2. Offscreen, default user data folder under HOME, a user's own shape file
#    already there: it is kept, what is missing is copied; SIGINT saves.
home2="$work/home2"; start2="$work/start2"
mkdir -p "$home2/.local/share/virsalon" "$start2"
chmod 755 "$home2/.local/share/virsalon"
head -c 160 "$prefix/share/virsalon/01.crd" >"$home2/.local/share/virsalon/01.crd"
cp "$home2/.local/share/virsalon/01.crd" "$work/own.crd"
unset XDG_DATA_HOME
HOME="$home2" QT_QPA_PLATFORM=offscreen start_program "$start2" "$work/run2.log"
stop_program INT
cmp -s "$work/own.crd" "$home2/.local/share/virsalon/01.crd" || fail "the user's own 01.crd was overwritten"
[ "$(stat -c %a "$home2/.local/share/virsalon")" = 755 ] || fail "an existing user data folder changed mode"
[ -f "$home2/.local/share/virsalon/help.rtf" ] || fail "a missing file was not copied next to the user's own"
grep -q '^NormPos=' "$home2/.local/share/virsalon/sp.ini" || fail "SIGINT saved nothing"
[ -z "$(ls -A "$start2")" ] || fail "the program wrote into the folder it was started in"
check "a user's own 01.crd is kept; SIGINT saves"

# 3. A folder that holds a shape file is used as it is; --data names another.
start3="$work/start3"; data3="$work/data3"
mkdir -p "$start3"
cp "$prefix/share/virsalon/01.crd" "$prefix/share/virsalon/cnamlong.crd" "$start3/"
HOME="$work/home3" QT_QPA_PLATFORM=offscreen start_program "$start3" "$work/run3.log"
stop_program TERM
[ -f "$start3/sp.ini" ] || fail "a folder with 01.crd did not keep its sp.ini"
[ ! -e "$work/home3/.local/share/virsalon" ] || fail "the user data folder was made though the current folder has 01.crd"
HOME="$work/home3" QT_QPA_PLATFORM=offscreen start_program "$start3" "$work/run4.log" --data "$data3"
stop_program HUP
[ -f "$data3/sp.ini" ] && [ -f "$data3/01.crd" ] || fail "--data did not prepare and use its folder"
check "the current folder with 01.crd, and --data"

# 4. The song commands of the installed program, with no display: a sheet in,
#    a sequence out, and back to ChordPro; paths are taken from where it runs.
songs="$work/songs"
mkdir -p "$songs"
printf '{title: Test}\n{tempo: 120}\n{time: 4/4}\n[Am]one [F]two [C]three [G]four\n' >"$songs/test.cho"
(cd "$songs" && HOME="$work/home4" "$program" --import test.cho -o test.ply) >"$work/import.log" 2>&1 ||
    { cat "$work/import.log" >&2; fail "--import"; }
grep -q 'Am' "$work/import.log" || fail "--import printed no report"
[ "$(head -n 1 "$songs/test.ply" | tr -d '\r')" = 500 ] || fail "--import wrote no 120-a-minute header"
(cd "$songs" && HOME="$work/home4" "$program" --export test.ply -o back.cho) >"$work/export.log" 2>&1 ||
    { cat "$work/export.log" >&2; fail "--export"; }
grep -q '{define' "$songs/back.cho" || fail "--export wrote no chord definitions"
if (cd "$songs" && HOME="$work/home4" "$program" --import missing.cho -o x.ply) 2>/dev/null; then
    fail "--import of a missing sheet succeeded"
fi
[ ! -e "$songs/x.ply" ] || fail "a failed import wrote a file"
check "--import and --export of the installed program"

# Listening is a module the program opens on first use: the program itself
# links neither FFmpeg nor aubio, the package carries the module and depends
# on its libraries, and the installed program opens the installed module.
module=$(find "$prefix/lib" -name libvirsalon_listen.so | head -n 1)
[ -n "$module" ] || fail "no listening module under lib/"
# The lists are read whole before they are searched: grep -q stops at its
# first match, and under pipefail the writer cut off by it would fail the line.
program_links=$(ldd "$program")
module_links=$(ldd "$module")
if grep -Eq 'libav(codec|format|util)|libswresample|libaubio' <<<"$program_links"; then
    fail "the program links FFmpeg or aubio: $(grep -E 'libav|libsw|aubio' <<<"$program_links" | tr '\n' ' ')"
fi
grep -q libaubio <<<"$module_links" || fail "the listening module does not link aubio"
grep -q "/virsalon/libvirsalon_listen.so$" <<<"$contents" || fail "the package lacks the listening module"
grep -q 'libaubio' <<<"$(dpkg-deb -f "$deb" Depends)" || fail "Depends lacks aubio: $(dpkg-deb -f "$deb" Depends)"
cp "$prefix/share/virsalon/01.mp3" "$songs/song.mp3"
(cd "$songs" && HOME="$work/home4" LD_DEBUG=files "$program" --recognize song.mp3 -o song.ply) \
    >"$work/recognize.log" 2>"$work/recognize.err" ||
    { cat "$work/recognize.log" "$work/recognize.err" >&2; fail "--recognize"; }
grep -q 'аккорды: ' "$work/recognize.log" || fail "--recognize printed no chords"
[ -s "$songs/song.ply" ] || fail "--recognize wrote no sequence"
grep 'file=.*libvirsalon_listen.so' "$work/recognize.err" | grep "$prefix/" >/dev/null ||
    fail "the installed program did not open the installed module: $(grep 'file=.*libvirsalon_listen' "$work/recognize.err" | head -n 1)"
check "listening: a module of the package the installed program opens for --recognize"

# 5. SIGTERM while a box of the start-up is open (the user's own shape file
#    is broken, so the first chord cannot be drawn): the handlers are there
#    before any box, the settings are saved and the program ends at once.
start5="$work/start5"
mkdir -p "$start5"
printf 'broken' >"$start5/01.crd"
cp "$prefix/share/virsalon/cnamlong.crd" "$prefix/share/virsalon/cnamshrt.crd" "$start5/"
HOME="$work/home5" QT_QPA_PLATFORM=offscreen start_program "$start5" "$work/run5.log"
sleep 2 # the box about the chord is open by now
stop_program TERM 5
[ -f "$start5/sp.ini" ] || fail "SIGTERM with a start-up box open saved nothing"
grep -q '^NormPos=' "$start5/sp.ini" || fail "SIGTERM with a start-up box open saved no window state"
check "SIGTERM while a start-up box is open saves and ends"

# 6. The data folder must be ours alone: one that others may write into is
#    refused before a window is made; installed entries that are no regular
#    files are not copied, and said so.
home6="$work/home6"
mkdir -p "$home6/.local/share/virsalon"
chmod 777 "$home6/.local/share/virsalon"
if HOME="$home6" QT_QPA_PLATFORM=offscreen timeout 30 "$program" >"$work/run6.log" 2>&1; then
    fail "the program ran in a data folder others may write into"
fi
grep -q 'небезопасна' "$work/run6.log" || { cat "$work/run6.log" >&2; fail "no word on the unsafe data folder"; }
[ -z "$(ls -A "$home6/.local/share/virsalon")" ] || fail "the program wrote into a data folder others may write into"
ln -s /dev/zero "$prefix/share/virsalon/zero.ply"
ln -s "$work/nothing-here" "$prefix/share/virsalon/gone.ply"
(cd "$songs" && HOME="$work/home7" "$program" --export test.ply -o seven.cho) \
    >"$work/run7.log" 2>&1 || { cat "$work/run7.log" >&2; fail "--export with links in the installed data"; }
rm "$prefix/share/virsalon/zero.ply" "$prefix/share/virsalon/gone.ply"
grep -q '«zero.ply»: это не обычный файл' "$work/run7.log" || { cat "$work/run7.log" >&2; fail "a link to a device was not named"; }
grep -q '«gone.ply»: ссылка никуда не ведёт' "$work/run7.log" || fail "a broken link was not named"
[ ! -e "$work/home7/.local/share/virsalon/zero.ply" ] || fail "a link to a device was copied"
[ -f "$work/home7/.local/share/virsalon/01.crd" ] || fail "the regular files were not copied"
check "an unsafe data folder is refused; only regular files are copied"

# 7. A full disk (a small tmpfs, where the machine lets us mount one): every
#    save keeps the old file, says so and, on the command line, ends with 1.
full="$work/full"
mkdir -p "$full"
if mount -t tmpfs -o size=64k,mode=0700 tmpfs "$full" 2>/dev/null; then
    mounted="$full"
    cp "$prefix/share/virsalon/01.crd" "$prefix/share/virsalon/cnamlong.crd" "$prefix/share/virsalon/cnamshrt.crd" "$full/"
    printf '[Main]\nshift1=7\n' >"$full/sp.ini"
    printf '500\r\n0\r\n0\r\nCP0114R\r\n' >"$full/old.ply"
    printf '{title: old}\n' >"$full/old.cho"
    cp "$full/sp.ini" "$full/old.ply" "$full/old.cho" "$work/"
    dd if=/dev/zero of="$full/filler" bs=1k count=64 2>/dev/null || true # the rest of the room
    if (cd "$songs" && HOME="$work/home4" "$program" --import test.cho -o "$full/old.ply") 2>"$work/full-import.err"; then
        fail "--import onto a full disk ended with 0"
    fi
    grep -q 'на диске нет места' "$work/full-import.err" || { cat "$work/full-import.err" >&2; fail "--import did not say the disk is full"; }
    cmp -s "$work/old.ply" "$full/old.ply" || fail "--import onto a full disk changed the old file"
    if (cd "$songs" && HOME="$work/home4" "$program" --export test.ply -o "$full/old.cho") 2>"$work/full-export.err"; then
        fail "--export onto a full disk ended with 0"
    fi
    grep -q 'на диске нет места' "$work/full-export.err" || fail "--export did not say the disk is full"
    cmp -s "$work/old.cho" "$full/old.cho" || fail "--export onto a full disk changed the old file"
    HOME="$work/home8" QT_QPA_PLATFORM=offscreen start_program "$full" "$work/run8.log"
    stop_program TERM
    cmp -s "$work/sp.ini" "$full/sp.ini" || fail "closing on a full disk changed sp.ini: $(wc -c <"$full/sp.ini") bytes"
    grep -q "Unable to write to $full/sp.ini: на диске нет места" "$work/run8.log" ||
        { cat "$work/run8.log" >&2; fail "closing on a full disk said nothing"; }
    [ "$(ls -A "$full" | sort | tr '\n' ' ')" = "01.crd cnamlong.crd cnamshrt.crd filler old.cho old.ply sp.ini " ] ||
        fail "a temporary file was left on the full disk: $(ls -A "$full")"
    umount "$full"; mounted=""
    check "a full disk keeps the old files and says so"
else
    echo "skipped: a full disk (mounting a small tmpfs is not allowed here)"
fi

echo "install test: all passed"
