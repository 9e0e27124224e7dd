#!/usr/bin/env bash
# Installs what is missing (Debian), builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
. tools/ensure-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure
