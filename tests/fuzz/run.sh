#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs each of them for
# SECONDS seconds (default 30) on a copy of its seed corpus.
#
#   tests/fuzz/run.sh [SECONDS]
#
# Environment:
#   FUZZ_TARGETS     the targets to run, separated by blanks (default: all)
#   FUZZ_BUILD_DIR   the build folder (default: build-fuzz in the source tree)
#   FUZZ_JOBS        build jobs (default 2)
#   FUZZ_KEEP        a folder to keep the grown corpora in (default: a
#                    temporary folder, removed at the end)
#   FUZZ_RUNS        stop each target after this many executions (SECONDS
#                    still limits the time; give 0 for no time limit)
#   FUZZ_ARGS        more libFuzzer options, e.g. "-max_len=65536"
#
# Every input that the program fails on is saved as
# build-fuzz/findings/<target>-crash-<hash> (or -timeout-, -oom-, -leak-);
# the script then exits with status 1. Reproduce a finding with
#   build-fuzz/tests/fuzz/<target> build-fuzz/findings/<target>-crash-<hash>
set -euo pipefail

seconds=${1:-30}
root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/tests/fuzz"
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
all_targets=(fuzz_shapefile fuzz_sequence fuzz_inifile fuzz_rtf fuzz_sheetimport fuzz_audio fuzz_shapeparse fuzz_tuner)
read -r -a targets <<< "${FUZZ_TARGETS:-${all_targets[*]}}"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

echo "== building the fuzz targets in $build"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIRSALON_FUZZ=ON -DVIRSALON_BENCH=OFF -DVIRSALON_SANITIZE=OFF \
    "${launcher[@]}" >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "${FUZZ_JOBS:-2}"

export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
# Short allocation stacks: the default depth costs a third of the speed. Run
# a finding again with ASAN_OPTIONS=malloc_context_size=30 for full stacks.
# A small quarantine of freed memory keeps the memory in use hot: the default
# of 256 MB costs page faults on every run and adds to the resident size.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1:malloc_context_size=5:quarantine_size_mb=16}"
export LSAN_OPTIONS="suppressions=$here/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

findings="$build/findings"
mkdir -p "$findings"
if [ -n "${FUZZ_KEEP:-}" ]; then
    work=$FUZZ_KEEP
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi

failed=()
summary=()
for t in "${targets[@]}"; do
    exe="$build/tests/fuzz/$t"
    log="$build/$t.log"

    # The inputs that once failed, each run once.
    if [ -d "$here/regressions/$t" ]; then
        if ! "$exe" "$here/regressions/$t"/* >"$log" 2>&1; then
            echo "!! $t fails on a regression case:"
            grep -E "^Running: |property broken|ERROR: |runtime error|SUMMARY: " -A1 "$log" | tail -n 20
            failed+=("$t")
            summary+=("$(printf '%-16s FAILED on a case in tests/fuzz/regressions/%s' "$t" "$t")")
            continue
        fi
    fi

    corpus="$work/$t"
    mkdir -p "$corpus"
    cp -n "$here/corpus/$t/"* "$corpus/" 2>/dev/null || true

    options=()
    [ -f "$here/$t.dict" ] && options+=(-dict="$here/$t.dict")
    # Help texts: the seed of the bundled guide is long; mutating inputs of
    # that size would slow the search down without finding more.
    [ "$t" = fuzz_rtf ] && options+=(-max_len=8192)
    # Sequences: longer than the reader's buffer of 4096 bytes, so that lines
    # cross the buffer's end.
    [ "$t" = fuzz_sequence ] && options+=(-max_len=6144)
    # Settings files: the program's own is some 600 bytes. Values longer
    # than a read allows are made by the target itself.
    [ "$t" = fuzz_inifile ] && options+=(-max_len=1024)
    # Recordings: short files (the seeds are some hundreds of bytes to a few KB).
    [ "$t" = fuzz_audio ] && options+=(-max_len=8192)
    # The tuner: a second of 16-bit samples at 8 kHz, or a short WAV file.
    [ "$t" = fuzz_tuner ] && options+=(-max_len=16384)
    # Fingerings: a command-line argument.
    [ "$t" = fuzz_shapeparse ] && options+=(-max_len=256)
    [ -n "${FUZZ_RUNS:-}" ] && options+=(-runs="$FUZZ_RUNS")

    echo "== $t for $seconds s"
    # No single allocation over 512 MB: no reader needs that much for inputs
    # of these sizes. The whole process may grow to 4 GB, since the sanitizer
    # keeps every allocation stack it has seen (fuzz_shapefile reaches some
    # 500 MB in 5 million runs).
    # shellcheck disable=SC2086
    if "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -malloc_limit_mb=512 -print_final_stats=1 \
        -artifact_prefix="$findings/$t-" "${options[@]}" ${FUZZ_ARGS:-} "$corpus" >"$log" 2>&1; then
        status=ok
    else
        status=FAILED
        failed+=("$t")
        grep -E "property broken|ERROR: |SUMMARY: |runtime error|Test unit written" "$log" | head -n 20 || true
        tail -n 30 "$log"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    line=$(printf '%-16s %-6s %12s executions  %8s exec/s  corpus %s inputs' \
        "$t" "$status" "${runs:-?}" "${speed:-?}" "$(find "$corpus" -type f | wc -l)")
    echo "$line"
    summary+=("$line")
done

echo "== summary"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
    echo "findings in: ${failed[*]} (inputs in $findings, logs in $build/<target>.log)"
    exit 1
fi
