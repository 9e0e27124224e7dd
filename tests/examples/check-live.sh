#!/bin/sh
# check-live.sh <example> <bindir> <dir>: runs the example and checks the
# spans vadlive found against each test recording's script, and the model
# vadlivefit trained.
#
# Bound: the recordings are one voice at 350 over a noise floor at 10; the
# 20 ms ramps of the voice, the 256-sample window and the detector's
# duration smoothing move a correct detector's first and last speech frame
# by a few frames. 10 frames (100 ms) leaves room for that and still fails a
# detector that misses the first or last turn (they last 1.5 s or more) or
# starts on the noise before it.
set -eu
here=$(dirname "$0")
. "$here/run-example.sh"
run_example "$1" "$2" "$3"
for m in m3 m4; do
  awk -v m=$m 'NR == FNR { if (FNR > 1) { if (!b) b = $2; e = $3 } next }
    $4 == m "/mix.sph," {
      split($0, w, "VadDet: start="); found = w[2] + 0; split($0, w, "stop="); last = w[3] + 0
      b = int(b * 100 + 0.5); e = int(e * 100 + 0.5) - 1
      printf "%s: speech %d..%d by the script, %d..%d found\n", m, b, e, found, last
      ok = found >= b - 10 && found <= b + 10 && last >= e - 10 && last <= e + 10 }
    END { exit !ok }' $m/script.txt vadlive.out
done
grep -q '^ Delta-Start: E=' vadlive.out
# The model: 29 values per vector; speech louder than silence (value 0, the
# energy) and with fewer zero crossings (value 1: a voiced sound against noise).
for k in Speech.Mean Speech.Var Silent.Mean Silent.Var; do grep -q "^VadDet.$k \[29\]" chan.cfg; done
awk '/^VadDet.Speech.Mean/ { v = "sp" } /^VadDet.Silent.Mean/ { v = "si" } /^VadDet.*Var/ { v = "" }
     v && $1 == "0:" { e[v] = $2 } v && $1 == "1:" { z[v] = $2 }
     END { printf "energy %g / %g, zero crossings %g / %g (speech / silence)\n", e["sp"], e["si"], z["sp"], z["si"]
           exit !(e["sp"] > e["si"] + 10 && z["sp"] < z["si"]) }' chan.cfg
cd / && rm -rf "$3"
