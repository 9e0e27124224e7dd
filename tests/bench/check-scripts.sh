#!/usr/bin/env bash
# check-scripts.sh SOURCE BUILD: bench/kernels-compare.sh and bench/vadscan-meeting.sh
# refuse bad arguments with exit status 2 and one line on stderr; kernels-compare.sh
# compares the build with itself (its library linked into the benchmark once more)
# and prints one table row per case, both sides filled.
set -u
src=$1 build=$2
fail=0
# expect STATUS LINE SCRIPT ARGS...: the exit status and the whole stderr.
expect() {
  local status=$1 line=$2 script=$3 got err
  shift 3
  err=$("$src/bench/$script" "$@" 2>&1 >/dev/null)
  got=$?
  if [ "$got" != "$status" ] || [ "$err" != "$line" ]; then
    echo "FAIL: $script $*: status $got, stderr '$err'; want $status, '$line'"
    fail=1
  fi
}
expect 2 "kernels-compare.sh: unknown key 'bogus' (keys: builddir otherbin repeats filter mintime)" \
  kernels-compare.sh bogus=1
expect 2 "kernels-compare.sh: repeats is a positive count, not '0'" kernels-compare.sh repeats=0
expect 2 "kernels-compare.sh: repeats is a positive count, not 'x'" kernels-compare.sh "$build" "$build" x
expect 2 "kernels-compare.sh: too many arguments" kernels-compare.sh a b 1 . 0.1 extra
expect 2 "vadscan-meeting.sh: unknown key 'minute' (keys: minutes builddir repeats meeting otherbin)" \
  vadscan-meeting.sh minute=10
expect 2 "vadscan-meeting.sh: minutes is a positive count, not 'ten'" vadscan-meeting.sh ten
expect 2 "vadscan-meeting.sh: repeats is a positive count, not '0'" vadscan-meeting.sh builddir=b 10 0
expect 2 "vadscan-meeting.sh: meeting is plain, hard or both, not 'odd'" vadscan-meeting.sh 10 b 1 odd
expect 2 "vadscan-meeting.sh: too many arguments" vadscan-meeting.sh 10 b 1 plain o extra

if [ -x "$build/bench/bench_lagsum" ]; then
  out=$("$src/bench/kernels-compare.sh" "$build" otherbin="$build" repeats=2 filter='NormRatios/(-1|3)/(8|20)$' \
    mintime=0.001 2>&1)
  status=$?
  rows=$(printf '%s\n' "$out" |
    grep -cE '^NormRatios +(plain|dispatch) +(16|40) +[0-9.]+ +[0-9.]+% +[0-9-]+ +[0-9.]+ +[0-9.]+$')
  linked=$(printf '%s\n' "$out" | grep -c "^other 1: this tree's benchmark linked against .*/ohrwerk/libohrwerk.a$")
  # Both clocks of both sides, or "-" on a processor without the chains.
  clocks=$(printf '%s\n' "$out" |
    grep -cE '^clock ([0-9.]+|-) GHz by 3-cycle multiplies, ([0-9.]+|-) by 4-cycle multiply-xor pairs \((this|other 1)\)$')
  if [ "$status" != 0 ] || [ "$rows" != 4 ] || [ "$linked" != 1 ] || [ "$clocks" != 2 ]; then
    echo "FAIL: kernels-compare.sh against the build itself (status $status, $rows rows, $linked link lines, $clocks clock lines):"
    printf '%s\n' "$out"
    fail=1
  fi
else
  echo "no bench_lagsum in $build: the comparison is not run"
fi
[ "$fail" = 0 ] && echo "bench scripts: all checks passed"
exit "$fail"
