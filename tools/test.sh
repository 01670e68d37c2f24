#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a
# plain build, once under AddressSanitizer and UndefinedBehaviorSanitizer, and
# the fuzz targets for a short time each (FUZZ_SECONDS, default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

jobs=$(nproc)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

echo "== plain build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
cmake --build build -j "$jobs"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs") | tee "$logs/plain.log"

echo "== sanitizer build (address, undefined)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVIRSALON_SANITIZE=ON -DVIRSALON_BENCH=OFF "${launcher[@]}"
cmake --build build-asan -j "$jobs"
(cd build-asan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs") | tee "$logs/asan.log"

fuzzed=0
if [ -x tests/fuzz/run.sh ]; then
    echo "== fuzzing"
    bash tests/fuzz/run.sh "${FUZZ_SECONDS:-30}"
    fuzzed=$(find tests/fuzz -maxdepth 1 -name 'fuzz_*.cpp' | wc -l)
fi

# Every step above stops the script on a failure, so reaching here means
# all passed; count them.
count() { sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$1" | tail -n 1; }
plain=$(count "$logs/plain.log")
asan=$(count "$logs/asan.log")
echo "plain build: $plain tests, sanitizer build: $asan tests, fuzz targets: $fuzzed"
echo "$((plain + asan + fuzzed)) passed, 0 failed"
