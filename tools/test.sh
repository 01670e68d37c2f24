#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a
# plain build, once under AddressSanitizer and UndefinedBehaviorSanitizer, and
# the fuzz targets for a short time each (FUZZ_SECONDS, default 30).
# Each step runs even when an earlier one failed; the last line counts what
# passed and what failed, and the exit status is 0 only when nothing failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
bash tools/install-deps.sh || exit 1

jobs=$(nproc)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# build_and_test NAME DIR CMAKE-OPTIONS...: configures with the options given
# (tests and benchmarks always set, so a folder configured by tools/run.sh
# cannot hide the tests), builds and runs CTest; the log is $logs/NAME.log.
build_and_test() {
    local name=$1 dir=$2
    shift 2
    echo "== $name build ($dir)"
    {
        cmake -S . -B "$dir" -G Ninja -DVIRSALON_TESTS=ON "$@" "${launcher[@]}" &&
            cmake --build "$dir" -j "$jobs" &&
            (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error -j "$jobs")
    } 2>&1 | tee "$logs/$name.log"
}

build_and_test plain build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIRSALON_SANITIZE=OFF -DVIRSALON_BENCH=ON
build_and_test sanitizer build-asan -DCMAKE_BUILD_TYPE=Debug -DVIRSALON_SANITIZE=ON -DVIRSALON_BENCH=OFF

echo "== fuzzing"
bash tests/fuzz/run.sh "${FUZZ_SECONDS:-30}" 2>&1 | tee "$logs/fuzz.log"

# Counts from what ran: CTest's closing line of each build ("…, F tests
# failed out of T"), one failure for a build that never got to it, and the
# fuzz script's line per target ("ok" or not) after its summary header.
passed=0
failed=0
summary=()
for name in plain sanitizer; do
    line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$logs/$name.log" | tail -n 1)
    if [ -n "$line" ]; then
        f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
        t=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
        passed=$((passed + t - f))
        failed=$((failed + f))
        summary+=("$name build: $((t - f)) of $t tests passed")
    else
        failed=$((failed + 1))
        summary+=("$name build: did not build or ran no test")
    fi
done
fuzz_ok=$(sed -n '/^== summary/,$p' "$logs/fuzz.log" | grep -cE '^fuzz_[a-z_]+ +ok ' || true)
fuzz_bad=$(sed -n '/^== summary/,$p' "$logs/fuzz.log" | grep -cE '^fuzz_[a-z_]+ +FAILED' || true)
if ! grep -q '^== summary' "$logs/fuzz.log"; then
    fuzz_bad=$((fuzz_bad + 1))
fi
passed=$((passed + fuzz_ok))
failed=$((failed + fuzz_bad))
summary+=("fuzz targets: $fuzz_ok ok, $fuzz_bad failed")

printf '%s\n' "${summary[@]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
