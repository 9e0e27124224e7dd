#!/usr/bin/env bash
# Times vadscan on a generated meeting (10 channels, a mix and two table
# microphones, correlation stages on) with one thread, two and all cores, then
# vadscan-c and vadone on the same signals, each run repeated.
# Usage: bench/vadscan-meeting.sh [minutes=60] [builddir=build] [repeats=3]
# Prints wall time, user time and peak memory of the fastest run of each, and
# the ratios against the stated single-core time of WebRTC's frame VAD over the
# same 10 channels (5.5 to 6 s per meeting-hour; WEBRTC_SECONDS overrides it,
# scaled to the meeting length).
set -euo pipefail
minutes=${1:-60}
build=${2:-build}
repeats=${3:-3}
cd "$(dirname "$0")/.."
cmake --build "$build" -j 4 --target vadscan vadscan-c vadone meetgen >/dev/null
dir=$(mktemp -d "${TMPDIR:-/tmp}/vadscan-bench-XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$build/bin/meetgen" "$dir" seconds=$((minutes * 60)) channels=10 pzm=2 crosstalkseat=no 2>/dev/null
mkdir -p "$dir/out"
mapfile -t args < "$dir/vadscan.args"
cores=$(nproc)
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
model 70.0 40.0 > "$dir/gmm-chan.cfg"
model 70.0 40.0 > "$dir/gmm-mix.cfg"
sed -e 's/Tools.NormSpecialFeatChan = Yes/Tools.NormSpecialFeatChan = No/' "$dir/ohrwerk.cfg" > "$dir/older.cfg"

# run LABEL THREADS PROGRAM ARGS...: the fastest of the repeats.
run() {
  local label=$1 threads=$2 best="" line status=0
  shift 2
  for _ in $(seq "$repeats"); do
    rm -rf "$dir/out" && mkdir -p "$dir/out"
    VAD_THREADS=$threads /usr/bin/time -f '%e %U %M' -o "$dir/time" "$@" >/dev/null 2>"$dir/stderr" || status=$?
    line=$(cat "$dir/time")
    if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best=$line; fi
  done
  read -r wall user rss <<< "$best"
  [ "$status" = 0 ] || label="$label (exit $status)"
  awk -v l="$label" -v w="$wall" -v u="$user" -v r="$rss" -v x="$webrtc" 'BEGIN {
    printf "%-28s wall %6.2f s  user %6.2f s  peak %6.1f MiB  wall / WebRTC %.2f\n", l, w, u, r / 1024.0, w / x }'
}

echo "meeting: $minutes min, 10 channels + mix + 2 PZM; $cores cores; WebRTC VAD reference $webrtc s (one core)"
run "vadscan, VAD_THREADS=1" 1 "$build/bin/vadscan" "${args[@]}"
run "vadscan, VAD_THREADS=2" 2 "$build/bin/vadscan" "${args[@]}"
run "vadscan, all $cores cores" "$cores" "$build/bin/vadscan" "${args[@]}"
older=("$dir/older.cfg" "$dir/gmm-chan.cfg" "$dir/gmm-chan.cfg" "$dir/gmm-mix.cfg" "${args[@]:4}")
run "vadscan-c, VAD_THREADS=1" 1 "$build/bin/vadscan-c" "${older[@]}"
run "vadscan-c, all $cores cores" "$cores" "$build/bin/vadscan-c" "${older[@]}"
# vadone: the channels and the mix, no table microphones.
one=("$dir/older.cfg" "$dir/gmm-chan.cfg" "$dir/gmm-mix.cfg" "${args[@]:4:11}" "$dir/out/one")
run "vadone, VAD_THREADS=1" 1 "$build/bin/vadone" "${one[@]}"
run "vadone, all $cores cores" "$cores" "$build/bin/vadone" "${one[@]}"
