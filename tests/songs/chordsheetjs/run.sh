#!/usr/bin/env bash
# The export as another program reads it. The program exports every bundled
# sequence, and every sheet of tests/songs/fixtures that imports (imported,
# then exported); ChordSheetJS, pinned by package-lock.json here and installed
# with "npm ci" into the build tree, reads each export (check.mjs).
#
#   run.sh PROGRAM DATA_DIR SHEETS_DIR WORK_DIR
set -euo pipefail
program=$1
data=$2
sheets=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)

for tool in node npm; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (tools/install-deps.sh installs it)" >&2; exit 1; }
done

# The reader, installed again only when the lock file changes.
mkdir -p "$work"
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [ ! -f "$work/node_modules/chordsheetjs/package.json" ]; then
    cp "$here/package.json" "$here/package-lock.json" "$work/"
    (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for ply in "$data"/*.ply; do
    name=$(basename "$ply" .ply)
    cp "$ply" "$out/$name.ply"
    "$program" --data "$data" --export "$out/$name.ply" -o "$out/$name.cho" >/dev/null
done
for sheet in "$sheets"/*; do
    case "$sheet" in *.ply | *.err) continue ;; esac
    base="${sheet%.*}"
    [ -e "$base.err" ] && continue
    name="sheet-$(basename "$base")"
    "$program" --data "$data" --import "$sheet" -o "$out/$name.ply" >/dev/null
    "$program" --data "$data" --export "$out/$name.ply" -o "$out/$name.cho" >/dev/null
done

status=0
node "$here/check.mjs" "$work" "$data/cnamshrt.crd" "$out" || status=1

# The export that sings: each sheet of sheets/ imported (the sequence and its
# words file), exported with its words, read by ChordSheetJS alike
# (roundtrip.mjs); imported again, the export gives the same sequence and
# the same words file.
mkdir -p "$out/words" "$out/sung" "$out/back"
for sheet in "$here/sheets"/*; do
    name=$(basename "${sheet%.*}")
    "$program" --data "$data" --import "$sheet" -o "$out/words/$name.ply" >/dev/null
    [ -f "$out/words/$name.cho" ] || { echo "FAIL: $name: no words file"; status=1; continue; }
    "$program" --data "$data" --export "$out/words/$name.ply" -o "$out/sung/$name.cho" >/dev/null
    "$program" --data "$data" --import "$out/sung/$name.cho" -o "$out/back/$name.ply" >/dev/null
    cmp -s "$out/words/$name.ply" "$out/back/$name.ply" || { echo "FAIL: $name: the export imports as another sequence"; status=1; }
    cmp -s "$out/words/$name.cho" "$out/back/$name.cho" || { echo "FAIL: $name: the export imports with other words"; diff "$out/words/$name.cho" "$out/back/$name.cho" | head -20; status=1; }
done
node "$here/roundtrip.mjs" "$work" "$here/sheets" "$out/sung" || status=1
exit $status
