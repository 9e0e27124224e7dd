#!/bin/sh
# check-ovlfit.sh <example> <bindir> <dir>: runs the example and checks
# the new parameter file: the label names given, trained vectors of 24
# values, speech louder than silence (value 0, the energy: the voice at 700
# against a noise floor at 20, some 30 dB) and with fewer zero crossings
# (value 1: a voiced sound against white noise), that the file trains on, and
# that a work folder given takes the default's place.
set -eu
here=$(dirname "$0")
. "$here/run-example.sh"
run_example "$1" "$2" "$3"
grep -q '^Tools.Label.SilentName.0 = sil$' new.cfg
grep -q '^Tools.Label.SpeechName.0 = speech$' new.cfg
for k in Speech.0.Mean Speech.0.Var Silent.0.Mean Silent.0.Var; do grep -q "^VadDet.$k \[24\]" new.cfg; done
awk '/^VadDet.Speech.0.Mean/ { v = "sp" } /^VadDet.Silent.0.Mean/ { v = "si" } /^VadDet.*Var/ { v = "" }
     v && $1 == "0:" { e[v] = $2 } v && $1 == "1:" { z[v] = $2 }
     END { printf "energy %g / %g, zero crossings %g / %g (speech / silence)\n", e["sp"], e["si"], z["sp"], z["si"]
           exit !(e["sp"] > e["si"] + 20 && z["sp"] < z["si"] / 2) }' new.cfg
# The new file is a complete parameter file: an empty list trains nothing
# and writes it again unchanged (the run says it trained on no line and ends
# with 255).
: > empty.lst
rc=0
"$2/ovlfit" new.cfg empty.lst again.cfg > /dev/null 2> again.log || rc=$?
[ "$rc" = 255 ]
grep -q ' 233, trained on 0 of 0 lines of catalog-file: empty.lst$' again.log
cmp new.cfg again.cfg
# A work folder given: the same file there, nothing else made where it is called.
mkdir ../../given && cd ../../given
sh "$1" "$2" work > /dev/null
[ "$(ls -A)" = work ]
cmp work/new.cfg ../examples-out/ovlfit/new.cfg
cd / && rm -rf "$3"
