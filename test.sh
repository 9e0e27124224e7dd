#!/usr/bin/env bash
# Installs what is missing (Debian: tools/ensure-deps.sh), builds everything
# with warnings as errors in build (or BUILD_DIR) and runs the whole test
# suite. example.sh builds apart, in build-example.
set -euo pipefail
cd "$(dirname "$0")"
. tools/ensure-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAD_WERROR=ON -DVAD_TESTS=ON -DVAD_BENCH=ON ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure
