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

node "$here/check.mjs" "$work" "$data/cnamshrt.crd" "$out"
