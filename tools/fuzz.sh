#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang++, libFuzzer, AddressSanitizer
# and UBSan (build dir build-fuzz), then runs each from its seed corpus for
# FUZZ_SECONDS seconds (default 25), all at once on up to FUZZ_JOBS cores.
# A finding is kept as build-fuzz/findings/<target>-crash-*, -timeout-* or -oom-*.
# Usage: tools/fuzz.sh [target...]   (default: every target)
set -euo pipefail
cd "$(dirname "$0")/.."
VAD_WANT_CLANG=1 . tools/ensure-deps.sh
build=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-25}
jobs=${FUZZ_JOBS:-$(nproc)}
# A new build dir gets the fuzz targets alone; one that holds a whole VAD_FUZZ
# build (CI's sanitizer suite) is reused as it is.
tests_off=""
[ -f "$build/CMakeCache.txt" ] || tests_off="-DVAD_TESTS=OFF"
CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVAD_FUZZ=ON -DVAD_BENCH=OFF $tests_off >/dev/null
cmake --build "$build" -j "$(nproc)" --target vad_fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in tests/fuzz/corpus/*/; do targets+=("$(basename "$d")"); done
fi
findings="$build/findings"
mkdir -p "$findings"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# One target: a fresh working corpus seeded from the tree's, so the tree stays as it is.
# Its exit status goes into a file: the shell forgets the status of a finished
# background job once a later child of its own gets the same pid (bash drops
# it at that fork), so "wait <pid>" would report a job that did not fail as
# "not a child of this shell", or take the other child's status for its own.
run_one() {
  local t=$1 work="$build/fuzz-corpus/$1" status=0
  rm -rf "$work"
  mkdir -p "$work"
  "$build/tests/fuzz/fuzz_$t" "$work" "tests/fuzz/corpus/$t" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=70000 -artifact_prefix="$findings/$t-" -print_final_stats=1 \
    >"$build/fuzz-$t.log" 2>&1 || status=$?
  echo "$status" >"$build/fuzz-$t.status"
}
failed=0
for t in "${targets[@]}"; do
  rm -f "$build/fuzz-$t.status"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run_one "$t" &
done
wait
for t in "${targets[@]}"; do
  # No status file: the job itself did not finish.
  if [ "$(cat "$build/fuzz-$t.status" 2>/dev/null)" = 0 ]; then
    echo "fuzz $t: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-$t.log" | grep -o '[0-9]*$') runs, no finding"
  else
    failed=$((failed + 1))
    echo "fuzz $t: FINDING (log $build/fuzz-$t.log)"
    grep -E "ERROR|SUMMARY|runtime error|fuzz oracle" "$build/fuzz-$t.log" | head -n 5 || true
  fi
done
echo "fuzz: $(( ${#targets[@]} - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
