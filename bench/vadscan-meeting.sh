#!/usr/bin/env bash
# Times vadscan on a generated meeting: 10 channels, a mix and two table
# microphones, correlation stages on. Usage: bench/vadscan-meeting.sh [minutes] [builddir]
# Prints wall time, user time, peak memory and the speed against real time.
set -euo pipefail
minutes=${1:-10}
build=${2:-build}
cd "$(dirname "$0")/.."
cmake --build "$build" -j "$(nproc)" --target vadscan meetgen >/dev/null
dir=$(mktemp -d "${TMPDIR:-/tmp}/vadscan-bench-XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$build/bin/meetgen" "$dir" seconds=$((minutes * 60)) channels=10 pzm=2 crosstalkseat=no
mkdir -p "$dir/out"
mapfile -t args < "$dir/vadscan.args"
/usr/bin/time -f '%e %U %M' -o "$dir/time" "$build/bin/vadscan" "${args[@]}" 2> "$dir/out/stderr"
read -r wall user rss < "$dir/time"
awk -v w="$wall" -v u="$user" -v r="$rss" -v m="$minutes" 'BEGIN {
  printf "vadscan, %d min meeting, 10 channels + mix + 2 PZM: wall %.2f s, user %.2f s, peak %.1f MiB, %.0fx real time\n",
         m, w, u, r / 1024.0, (m * 60.0) / (w > 0 ? w : 1e-9) }'
