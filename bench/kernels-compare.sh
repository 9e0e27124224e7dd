#!/usr/bin/env bash
# Times the kernel benchmarks of bench_lagsum (lag sums, energy sums and ratios of
# the correlation search, per vector unit and lag count) of this build beside
# another build's: the two binaries run in turn, several rounds, and the table
# gives per case the fastest CPU time of each side, their ratio, the spread of
# this build's rounds and its cycles at the clock that BM_ClockMul measures (a
# chain of multiplies; BM_ClockMulXor, a chain of another latency, checks it).
# The unit "dispatch" is the one each kernel picks itself, as a run gets it.
# Usage: bench/kernels-compare.sh [builddir=build] [otherbin=DIR] [repeats=5] [filter=REGEX] [mintime=0.05]
#   Arguments are key=value or positional in this order (a positional one takes the
#   first key not given yet); otherbin=DIR may be given several times (one column
#   pair each, all sides in turn in every round). Folders are taken from the
#   current directory.
#   builddir  the build whose bench_lagsum is timed (built first; a folder that is
#             not configured yet is configured as a Release build)
#   otherbin  another build: its build folder, its bin/ or bench/ folder, or any folder
#             holding a bench_lagsum. A build folder with its library (ohrwerk/libohrwerk.a)
#             gets this tree's benchmark linked against that library, so both sides time
#             the same cases; otherwise its own bench_lagsum runs and cases it lacks show "-"
#   repeats   rounds; each runs every benchmark once on each side; the fastest counts
#   filter    a --benchmark_filter regular expression (default: Sums|Ratios, every kernel)
#   mintime   --benchmark_min_time of each run, in seconds
# Without otherbin: this build alone. Pin it to one idle core and run it while the
# machine is otherwise quiet, e.g. taskset -c 7 bench/kernels-compare.sh otherbin=../old/build
set -euo pipefail
build=build repeats=5 filter='Sums|Ratios' mintime=0.05
others=()
take() {
  case "$1" in
    builddir) build=$2 ;; otherbin) others+=("$2") ;; repeats) repeats=$2 ;; filter) filter=$2 ;;
    mintime) mintime=$2 ;;
    *) return 1 ;;
  esac
}
. "$(dirname "$0")/../tools/script-args.sh"
script_args kernels-compare.sh "builddir otherbin repeats filter mintime" "$@"
case "$repeats" in '' | *[!0-9]* | 0) echo "kernels-compare.sh: repeats is a positive count, not '$repeats'" >&2; exit 2 ;; esac
# Folders are taken from the current directory; the script works from the tree's top.
abs() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
build=$(abs "$build")
for i in "${!others[@]}"; do others[$i]=$(abs "${others[$i]}"); done
cd "$(dirname "$0")/.."
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVAD_TESTS=OFF >/dev/null
fi
if ! cmake --build "$build" -j 4 --target bench_lagsum >/dev/null 2>&1; then
  echo "kernels-compare.sh: no bench_lagsum in $build (Google Benchmark missing, or VAD_BENCH=OFF)" >&2
  exit 1
fi
mine=$build/bench/bench_lagsum
dir=$(mktemp -d "${TMPDIR:-/tmp}/kernels-compare-XXXXXX")
trap 'rm -rf "$dir"' EXIT

# side N (1, 2, ...): the bench_lagsum of the Nth otherbin, in $dir/side.N.
sides=()
for other in "${others[@]}"; do
  n=$((${#sides[@]} + 1)) theirs= note=
  for ob in "$other" "$other/.."; do  # a build folder, or the parent of its bin/ or bench/
    [ -f "$ob/CMakeCache.txt" ] && [ -f "$ob/ohrwerk/libohrwerk.a" ] || continue
    src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$ob/CMakeCache.txt")
    if "${CXX:-c++}" -std=c++20 -O2 -I"$src/ohrwerk" bench/bench_lagsum.cpp "$ob/ohrwerk/libohrwerk.a" \
      -lbenchmark_main -lbenchmark -lpthread -o "$dir/bench_lagsum.$n" 2>"$dir/link.$n.log"; then
      theirs=$dir/bench_lagsum.$n
      note="this tree's benchmark linked against $(cd "$ob" && pwd)/ohrwerk/libohrwerk.a"
    fi
    break
  done
  if [ -z "$theirs" ]; then
    for cand in "$other/bench_lagsum" "$other/bench/bench_lagsum" "$other/../bench/bench_lagsum"; do
      [ -x "$cand" ] && theirs=$cand && break
    done
    [ -n "$theirs" ] || { echo "kernels-compare.sh: no bench_lagsum found for '$other'" >&2; exit 2; }
    note="its own $theirs"
  fi
  sides+=("$theirs")
  echo "$note" > "$dir/note.$n"
done

# One run of a side: name,cpu_time in ns and the GHz counter, CSV rows of the cases that ran.
# (The clocks run on their own: the CSV layout wants the same counters in every row.)
run() {
  local f
  for f in "$filter" Clock; do
    "$1" --benchmark_filter="$f" --benchmark_min_time="$mintime" --benchmark_format=csv 2>/dev/null || true
  done | awk -F, '$1 == "name" { delete col; for (i = 1; i <= NF; i++) { c = $i; gsub(/"/, "", c); col[c] = i }; next }
      $col["error_occurred"] != "true" {
        n = $1; gsub(/"/, "", n); t = $col["cpu_time"]; u = $col["time_unit"]
        f = u == "us" ? 1e3 : u == "ms" ? 1e6 : u == "s" ? 1e9 : 1
        ghz = ("GHz" in col) ? $col["GHz"] : ""
        print n "," t * f "," ghz }'
}
for r in $(seq "$repeats"); do
  run "$mine" | sed 's/^/0,/' >> "$dir/all"
  for n in "${!sides[@]}"; do run "${sides[$n]}" | sed "s/^/$((n + 1)),/" >> "$dir/all"; done
done

echo "bench_lagsum, fastest CPU time of $repeats rounds, $(date -u '+%Y-%m-%d %H:%M UTC'), $(getconf _NPROCESSORS_ONLN) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "this:    $mine"
for n in "${!sides[@]}"; do echo "other $((n + 1)): $(cat "$dir/note.$((n + 1))")"; done
awk -F, -v nsides="${#sides[@]}" '
  function unitName(u) {
    return u == -1 ? "plain" : u == 0 ? "four lanes" : u == 1 ? "AVX2" : u == 2 ? "AVX-512" : u == 3 ? "dispatch" : u
  }
  function clockOf(s, c) { return ((s, c) in ghz) ? sprintf("%.2f", ghz[s, c]) : "-" }
  # The fastest round of each chain: a round slowed by a neighbour only reads lower.
  $2 ~ /^BM_Clock/ { c = $2 == "BM_ClockMul" ? "mul" : "mulxor"; if ($4 + 0 > ghz[$1, c]) ghz[$1, c] = $4 + 0; next }
  {
    s = $1; key = $2; t = $3 + 0
    if (s == 0 && !(key in seen)) { seen[key] = 1; order[++n] = key }
    if (!((s, key) in best) || t < best[s, key]) best[s, key] = t
    if (t > worst[s, key]) worst[s, key] = t
  }
  END {
    for (o = 0; o <= nsides; o++)
      printf "clock %s GHz by 3-cycle multiplies, %s by 4-cycle multiply-xor pairs (%s)\n", clockOf(o, "mul"),
             clockOf(o, "mulxor"), o == 0 ? "this" : "other " o
    clk = ((0, "mul") in ghz) ? ghz[0, "mul"] : 0
    head = sprintf("%-11s %-10s %5s %10s %7s %8s", "kernel", "unit", "lags", "this ns", "spread", "cycles")
    for (o = 1; o <= nsides; o++) head = head sprintf(" %10s %7s", "other" o " ns", "ratio")
    print head
    for (i = 1; i <= n; i++) {
      k = order[i]; split(k, p, "/"); kern = p[1]; sub(/^BM_/, "", kern)
      lags = p[3] == "" ? "?" : 2 * p[3]
      b = best[0, k]
      line = sprintf("%-11s %-10s %5s %10.1f %6.1f%% %8s", kern, unitName(p[2]), lags, b, 100 * (worst[0, k] / b - 1),
                     clk > 0 ? sprintf("%.0f", b * clk) : "-")
      for (o = 1; o <= nsides; o++)
        line = line (((o, k) in best) ? sprintf(" %10.1f %7.2f", best[o, k], b / best[o, k]) : sprintf(" %10s %7s", "-", "-"))
      print line
    }
    print "spread: slowest round against the fastest, this side; ratio: this / other (below 1: this is faster);"
    print "cycles: this side at its multiply clock"
  }' "$dir/all"
