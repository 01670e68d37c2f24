#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on its bundled
# data (the build's data folder is its current directory).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIRSALON_TESTS=OFF -DVIRSALON_BENCH=OFF "${launcher[@]}"
cmake --build build --target virsalon
cd build/bundle
exec ../app/virsalon
