#!/usr/bin/env bash
# Makes the seed corpora in tests/fuzz/corpus/<target>/ from the bundled data,
# the test fixtures and a few hand-written inputs. The corpora are kept in the
# repository; run this again when the data or the fixtures change.
#
#   tests/fuzz/make_corpus.sh [BUNDLE]
#
# BUNDLE is the data folder of a normal build (default build/bundle), which
# holds the compiled shape file and name lists.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/tests/fuzz"
bundle=${1:-$root/build/bundle}
for f in 01.crd cnamlong.crd cnamshrt.crd; do
    [ -f "$bundle/$f" ] || { echo "missing $bundle/$f: build the data first (cmake --build build --target virsalon_data)" >&2; exit 1; }
done

corpus="$here/corpus"
rm -rf "$corpus"
mkdir -p "$corpus"/{fuzz_shapefile,fuzz_sequence,fuzz_inifile,fuzz_rtf}

# ---------------------------------------------------------------- shape file
# An 8-byte header (see fuzz_shapefile.cpp) before the bytes of "01.crd".
header() { printf "$1"; }
shapes="$corpus/fuzz_shapefile"
# C natural, chord 1, slot 1, no capo; RefreshChord, then the next variant.
{ header '\x00\x02\x00\x00\x01\x01\x00\x10'; cat "$bundle/01.crd"; } > "$shapes/bundled-c-major-refresh-next.bin"
# E flat, chord 5, slot 3, capo on fret 3, search nearest the nut; the search, then back.
{ header '\x03\x03\x05\x00\x03\x04\x04\x23'; cat "$bundle/01.crd"; } > "$shapes/bundled-capo3-search-prev.bin"
# G sharp, chord 12, slot 8, capo on fret 7, both mirrors; the capo, then a mirror click.
{ header '\x07\x03\x0c\x00\x08\x08\x03\x54'; cat "$bundle/01.crd"; } > "$shapes/bundled-capo7-mirrored.bin"
# The last chord of the file, random search; the name list, then RefreshChord.
{ header '\x0b\x00\x29\x00\x02\x00\x0c\x07'; cat "$bundle/01.crd"; } > "$shapes/bundled-last-chord-random.bin"
# A chord past the end of the file.
{ header '\x00\x02\x2a\x00\x01\x01\x00\x06'; cat "$bundle/01.crd"; } > "$shapes/bundled-chord-past-the-end.bin"
# The first chord cut short.
{ header '\x00\x02\x00\x00\x01\x01\x00\x00'; head -c 100 "$bundle/01.crd"; } > "$shapes/first-chord-cut-short.bin"
# Slot 0 (the variant drawn last) and no capo selection.
{ header '\x02\x02\x01\x00\x00\x00\x10\x21'; head -c 400 "$bundle/01.crd"; } > "$shapes/slot-0-no-capo-selection.bin"
# The name lists, read as the shape file and as a name list.
{ header '\x00\x02\x00\x00\x01\x01\x00\x10'; cat "$bundle/cnamlong.crd"; } > "$shapes/name-list-long.bin"
{ header '\x00\x02\x00\x00\x01\x01\x00\x10'; cat "$bundle/cnamshrt.crd"; } > "$shapes/name-list-short.bin"

# ---------------------------------------------------------------- sequences
cp "$root"/data/*.ply "$corpus/fuzz_sequence/"
cp "$root"/tests/player/fixtures/*.ply "$corpus/fuzz_sequence/"
printf '500\r\n2000\r\n0\r\nC+0111R0500\r\nD#0312R0250\r\nC0121R1000\r\nHb0511R\r\nA-021R0300\r\nA-021R\r\nA-0214 \r\nC+0112R0755\r\nC+0112R50\r\nG+0413R 500\r\n' \
    > "$corpus/fuzz_sequence/normalisation-examples.ply"
printf '  500\r\n+2000\r\n12\r\nC\r\n\r\nX?99\r\nC-0190R\r\n' > "$corpus/fuzz_sequence/odd-header-and-lines.ply"
# Longer than the reader's buffer of 4096 bytes.
{ printf '500\r\n2000\r\n0\r\n'; for i in $(seq 1 400); do printf 'GP0114R\r\nEb0213R0250\r\n'; done; } \
    > "$corpus/fuzz_sequence/longer-than-the-read-buffer.ply"

# ---------------------------------------------------------------- settings
ini="$corpus/fuzz_inifile"
cp "$root"/tests/settings/fixtures/*.ini "$ini/"
cat > "$ini/after-a-run.ini" <<'EOF'
[Main]
FormVersion=0
Flags=0
ShowCmd=1
PixelsPerInch=96
MinMaxPos(1024x768)=-1,-1,-1,-1
MinMaxPos=-1,-1,-1,-1
NormPos(1024x768)=169,133,855,634
NormPos=169,133,855,634
Visible=0
rgCap_ItemIndex=2
rgChoice_ItemIndex=1
sbLeftRight_Down=False
sbC_Down=False
sbD_Down=True
cbShortNames_Checked=True
miDef_Checked=True
chordN=25
locchordN=2
shift1=2
shift2=1
devbase=3
cap=2
FPlay=01.ply
[Help]
FormVersion=0
Flags=0
ShowCmd=1
NormPos=293,213,730,553
Visible=0
EOF
printf '[Main]\r\nFPlay=""quoted""\r\nshift2=$FFFFFFFE\r\ncap=0x7\r\n  chordN = -2147483648  \r\nempty=\r\nno value\r\n[help]\r\n[Main]\r\nFPlay=second\r\n' \
    > "$ini/quotes-hex-and-repeats.ini"

{ printf '[Main]\r\nFPlay='; head -c 2100 /dev/zero | tr '\0' 'x'; printf '\r\nchordN=1\r\n'; } > "$ini/value-longer-than-a-read.ini"

# ---------------------------------------------------------------- help text
cp "$root"/data/help.rtf "$corpus/fuzz_rtf/"
cp "$root"/tests/help/fixtures/*.rtf "$corpus/fuzz_rtf/"
printf 'Справка\r\nПростой текст\rбез разметки\n' > "$corpus/fuzz_rtf/plain-utf8.txt"
printf '\xd1\xef\xf0\xe0\xe2\xea\xe0\r\n' > "$corpus/fuzz_rtf/plain-cp1251.txt"
printf '\xff\xfe\x21\x04\x3f\x04\r\x00\n\x00' > "$corpus/fuzz_rtf/plain-utf16le.txt"

find "$corpus" -type f | sort | while read -r f; do printf '%8d  %s\n' "$(stat -c %s "$f")" "${f#"$root"/}"; done
