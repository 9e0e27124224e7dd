#!/bin/sh
# check-framedump.sh <example> <bindir> <dir>: runs the example and checks
# the frame files against the meeting's label files: every label row, the row
# counts and sizes, and that the energy column separates speech from silence.
set -eu
here=$(dirname "$0")
. "$here/run-example.sh"
run_example "$1" "$2" "$3"
cd ./feats/meeting
frames=5998  # 60 s = 3000 reads of 320 samples, 2 x 3000 - 2 frames
for f in chan0 chan1 chan2 mix; do
  grep -a -q "^-num_frames $frames\$" $f.sph.pflab
  grep -a -q "^-format 2dd\$" $f.sph.pflab
  [ "$(wc -c < $f.sph.pflab)" -eq $((32768 + 12 * frames)) ]
done
for f in chan0 chan1 chan2; do
  grep -a -q "^-format 2d26f\$" $f.sph.pfile
  [ "$(wc -c < $f.sph.pfile)" -eq $((32768 + 4 * 28 * frames)) ]
done
[ "$(wc -c < mix.sph.pfile)" -eq $((32768 + 4 * 26 * frames)) ]

# Rows as numbers: big-endian 32-bit integers (labels) or floats (features).
rows() { # <file> <values a row>
  od -A n -v -t u1 -j 32768 -w$((4 * $2)) "$1" | awk -v n="$2" '
    function be(i) { return $(i) * 16777216 + $(i + 1) * 65536 + $(i + 2) * 256 + $(i + 3) }
    function fl(i,  b, e, m) { b = be(i); e = int(b / 8388608) % 256; m = b % 8388608
      return (b >= 2147483648 ? -1 : 1) * (e ? (1 + m / 8388608) * 2 ^ (e - 127) : m * 2 ^ -149) }
    { printf "%d %d", be(1), be(5); for (k = 3; k <= n; k++) printf " %.6g", (n == 3 ? be(4 * k - 3) : fl(4 * k - 3)); print "" }'
}
# Each channel's label rows are the speech runs of its label file, each run
# taken up to two frames past its last labelled frame (the label list's run
# query reports the end so); the seat (chan2) has none.
for c in 0 1 2; do
  rows chan$c.sph.pflab 3 | awk -v lab=../../meeting/chan$c.lab '
    BEGIN { while ((getline l < lab) > 0) if (l ~ /^LAB .* speech;$/) { split(l, w, " "); n++; b[n] = w[2]; e[n] = w[3] + 2 } }
    { want = 0
      for (i = 1; i <= n; i++) if ($2 >= b[i] && $2 <= e[i]) want = 1
      if ($1 != 0 || $2 != NR - 1 || $3 != want) { printf "%s row %d: %s, want label %d\n", lab, NR - 1, $0, want; bad++ } }
    END { exit bad > 0 || NR != 5998 || (n == 0) != (lab ~ /chan2/) }'
done
# The mix label is 1 where any channel label is.
rows chan0.sph.pflab 3 > l0; rows chan1.sph.pflab 3 > l1; rows chan2.sph.pflab 3 > l2; rows mix.sph.pflab 3 > lm
paste -d ' ' l0 l1 l2 lm | awk '{ if ($12 != ($3 || $6 || $9)) bad++ } END { exit bad > 0 }'
# Normalised energy (value 0) of the speaking channels: speech frames are
# the voice at 700 over a noise floor at 20, far above the silent ones.
for c in 0 1; do
  rows chan$c.sph.pfile 28 | paste -d ' ' - l$c | awk '
    { if ($31) { sp += $3; nsp++ } else { si += $3; nsi++ } }
    END { printf "chan%d: mean energy %.2f in %d speech frames, %.2f in %d others\n", c, sp / nsp, nsp, si / nsi, nsi
          exit !(nsp > 1000 && nsi > 1000 && sp / nsp > si / nsi + 6) }' c=$c
done
cd / && rm -rf "$3"
