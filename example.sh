#!/usr/bin/env bash
# Installs what is missing (Debian), builds vadscan, writes a 10-minute example
# meeting (three channels, a mix, one table microphone) and runs vadscan on it.
# It needs only CMake, make and g++ (tools/ensure-deps.sh installs what is missing):
# the tests and benchmarks are not configured. It builds in a folder of its own
# (build-example, or BUILD_DIR), apart from test.sh's build, whose other options
# would otherwise make each script compile everything again after the other.
set -euo pipefail
cd "$(dirname "$0")"
VAD_DEPS="cmake g++ make" . tools/ensure-deps.sh
build=${BUILD_DIR:-build-example}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAD_TESTS=OFF -DVAD_BENCH=OFF ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)" --target vadscan meetgen
dir=${EXAMPLE_DIR:-example}
"$build/bin/meetgen" "$dir"
mapfile -t args < "$dir/vadscan.args"
"$build/bin/vadscan" "${args[@]}" 2> "$dir/out/vadscan.stderr"
echo "vadscan finished; its progress report is in $dir/out/vadscan.stderr"
echo "who spoke when (the script the example was made from): $dir/script.txt"
echo "global transcript:      $dir/out/meeting"
for f in "$dir"/out/meeting.*.trs; do echo "per-speaker transcript: $f"; done
