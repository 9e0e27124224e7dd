#!/usr/bin/env bash
# Times vadscan on a generated meeting (10 channels, a mix and two table
# microphones, correlation stages on) with one thread, two and all cores, then
# vadscan-c and vadone on the same signals, each run repeated.
# Usage: bench/vadscan-meeting.sh [minutes=60] [builddir=build] [repeats=3] [meeting=plain] [otherbin=DIR]
#   Arguments are key=value (minutes=10) or positional in this order (10 build); a
#   positional one takes the first key not given yet. Folders are taken from the
#   current directory.
#   minutes   length of the meeting
#   builddir  the build whose vadscan, vadscan-c, vadone and meetgen are timed (built first;
#             a folder that is not configured yet is configured as a Release build)
#   repeats   runs of each program; the fastest counts
#   meeting   plain: one speaker per channel, long turns, no crosstalk-only seat;
#             hard: five of the ten channels are crosstalk-only seats beside a speaker and
#             the turns are short with frequent cut-ins (many short spurts, pairs of
#             channels flagged together), so the correlation pass measures far more
#             windows; both: the plain meeting, then the hard one
#   otherbin  a directory holding vadscan, vadscan-c and vadone of another build (the
#             binaries before a change, say): each run of the build is followed by one
#             of these on the same meeting, and both are printed, the other marked "(other)"
# Then the kernel figures beside the whole-run ones: bench/kernels-compare.sh on the
# build (and on otherbin's build), repeats rounds.
# Prints wall time, user time and peak memory of the fastest run of each, and
# the ratios against the stated single-core time of WebRTC's frame VAD over the
# same 10 channels (5.5 to 6 s per meeting-hour; WEBRTC_SECONDS overrides it,
# scaled to the meeting length).
# Disk: a meeting takes about 25 MB per minute in ${TMPDIR:-/tmp} (1.5 GB for the
# default hour, twice that for both), removed when the script ends.
set -euo pipefail
minutes=60 build=build repeats=3 meeting=plain other=
take() {
  case "$1" in
    minutes) minutes=$2 ;; builddir) build=$2 ;; repeats) repeats=$2 ;; meeting) meeting=$2 ;;
    otherbin) other=$2 ;;
    *) return 1 ;;
  esac
}
. "$(dirname "$0")/../tools/script-args.sh"
script_args vadscan-meeting.sh "minutes builddir repeats meeting otherbin" "$@"
case "$minutes" in '' | *[!0-9]* | 0) echo "vadscan-meeting.sh: minutes is a positive count, not '$minutes'" >&2; exit 2 ;; esac
case "$repeats" in '' | *[!0-9]* | 0) echo "vadscan-meeting.sh: repeats is a positive count, not '$repeats'" >&2; exit 2 ;; esac
case "$meeting" in
  plain | hard | both) ;;
  *) echo "vadscan-meeting.sh: meeting is plain, hard or both, not '$meeting'" >&2; exit 2 ;;
esac
# Folders are taken from the current directory; the script works from the tree's top.
abs() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
build=$(abs "$build")
[ -z "$other" ] || other=$(abs "$other")
cd "$(dirname "$0")/.."
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVAD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j 4 --target vadscan vadscan-c vadone meetgen >/dev/null
dir=$(mktemp -d "${TMPDIR:-/tmp}/vadscan-bench-XXXXXX")
trap 'rm -rf "$dir"' EXIT
cores=$(nproc)
m=$dir/meeting  # the signals, parameter files and outputs (in $m/out) of the meeting timed
webrtc=$(awk -v s="${WEBRTC_SECONDS:-5.75}" -v m="$minutes" 'BEGIN { printf "%.3f", s * m / 60.0 }')

# A 24-value model of one Gaussian per class that tells speech from silence
# by the frame energy alone, for the mixture detectors of vadscan-c and vadone.
model() {
  local vec
  printf 'VadDet.Update.MeansAndVars = No\nVadDet.Update.ShortTime = No\nVadDet.Update.Write = No\n'
  printf 'VadDet.Update.Speech.Use = S\nVadDet.Update.Silent.Use = P\n'
  printf 'VadDet.Speech.NrGauss = 1\nVadDet.Silent.NrGauss = 1\n'
  printf 'VadDet.Speech.UpdateTau = 1.0\nVadDet.Silent.UpdateTau = 1.0\n'
  printf 'VadDet.Speech.Threshold = 0.5\nVadDet.Silent.Threshold = 0.5\n'
  printf 'VadDet.Speech.MinTime = 0.2\nVadDet.Silent.MinTime = 0.2\n'
  for cls in "Speech $1" "Silent $2"; do
    set -- $cls
    printf 'VadDet.%s.0.Mean [24]\n' "$1"
    for k in $(seq 0 23); do [ "$k" = 0 ] && vec=$2 || vec=0.0; printf '%4d: %-16.6e\n' "$k" "$vec"; done
    printf '\nVadDet.%s.0.Var [24]\n' "$1"
    for k in $(seq 0 23); do [ "$k" = 0 ] && vec=100.0 || vec=10000.0; printf '%4d: %-16.6e\n' "$k" "$vec"; done
    printf '\n'
  done
}

# run LABEL THREADS PROGRAM ARGS...: the fastest of the repeats of the build's
# PROGRAM, and of the other build's when there is one (the two alternate).
run() {
  local label=$1 threads=$2 prog=$3
  shift 3
  local sides=("$build/bin") names=("$label")
  [ -n "$other" ] && sides+=("$other") && names+=("$label (other)")
  local best=() status=() line s
  for _ in $(seq "$repeats"); do
    for s in "${!sides[@]}"; do
      rm -rf "$m/out" && mkdir -p "$m/out"
      VAD_THREADS=$threads /usr/bin/time -f '%e %U %M' -o "$dir/time" "${sides[$s]}/$prog" "$@" >/dev/null \
        2>"$dir/stderr" || status[$s]=$?
      line=$(cat "$dir/time")
      line=${line##*$'\n'}  # the last line: a failed run puts a note before it
      if [ -z "${best[$s]:-}" ] || awk -v a="${line%% *}" -v b="${best[$s]%% *}" 'BEGIN { exit !(a < b) }'; then
        best[$s]=$line
      fi
    done
  done
  for s in "${!sides[@]}"; do
    read -r wall user rss <<< "${best[$s]}"
    local l=${names[$s]}
    [ "${status[$s]:-0}" = 0 ] || l="$l (exit ${status[$s]})"
    awk -v l="$l" -v w="$wall" -v u="$user" -v r="$rss" -v x="$webrtc" 'BEGIN {
      printf "%-36s wall %6.2f s  user %6.2f s  peak %6.1f MiB  wall / WebRTC %.2f\n", l, w, u, r / 1024.0, w / x }'
  done
}

# bench KIND MEETGEN-KEYS...: generates the meeting, then times every program on it.
bench() {
  local kind=$1
  shift
  rm -rf "$m" && mkdir -p "$m"
  "$build/bin/meetgen" "$m" seconds=$((minutes * 60)) channels=10 pzm=2 "$@" 2>/dev/null
  mapfile -t args < "$m/vadscan.args"
  model 70.0 40.0 > "$m/gmm-chan.cfg"
  model 70.0 40.0 > "$m/gmm-mix.cfg"
  sed -e 's/Tools.NormSpecialFeatChan = Yes/Tools.NormSpecialFeatChan = No/' "$m/ohrwerk.cfg" > "$m/older.cfg"
  echo "$kind meeting: $minutes min, 10 channels + mix + 2 PZM; $cores cores; WebRTC VAD reference $webrtc s (one core)"
  run "vadscan, VAD_THREADS=1" 1 vadscan "${args[@]}"
  run "vadscan, VAD_THREADS=2" 2 vadscan "${args[@]}"
  run "vadscan, all $cores cores" "$cores" vadscan "${args[@]}"
  local older=("$m/older.cfg" "$m/gmm-chan.cfg" "$m/gmm-chan.cfg" "$m/gmm-mix.cfg" "${args[@]:4}")
  run "vadscan-c, VAD_THREADS=1" 1 vadscan-c "${older[@]}"
  run "vadscan-c, all $cores cores" "$cores" vadscan-c "${older[@]}"
  # vadone: the channels and the mix, no table microphones.
  local one=("$m/older.cfg" "$m/gmm-chan.cfg" "$m/gmm-mix.cfg" "${args[@]:4:11}" "$m/out/one")
  run "vadone, VAD_THREADS=1" 1 vadone "${one[@]}"
  run "vadone, all $cores cores" "$cores" vadone "${one[@]}"
  rm -rf "$m"
}

[ "$meeting" = hard ] || bench plain crosstalkseat=no
[ "$meeting" = plain ] || bench hard crosstalkseat=yes seats=5 shortturns=yes

echo "kernels (bench/kernels-compare.sh):"
if [ -n "$other" ]; then
  bench/kernels-compare.sh builddir="$build" otherbin="$other" repeats="$repeats" || echo "(no kernel figures)"
else
  bench/kernels-compare.sh builddir="$build" repeats="$repeats" || echo "(no kernel figures)"
fi
