#!/bin/sh
# Trains and evaluates the look-ahead preprocessor's detector of the live
# programs, taking the samples from a recording program: vadlivefit, vadlive.
#   examples/live.sh [bindir=build/bin] [workdir=examples-out/live]
# The recorder is tools/recpump, a stand-in that plays files through the
# recorder's pipe and signal protocol; the real one must be called recpump
# and be found on the PATH, so the build's bin directory goes first.
set -eu
. "$(dirname "$0")/lib/args.sh"
# recpump: the stand-in recorder that vadlivefit and vadlive start.
example_args live "meetgen vadlivefit vadlive recpump" "$@"
mkdir -p "$WORK" && cd "$WORK"
export PATH="$BIN:$PATH"

# Four 15-second single-speaker recordings (the mix of a one-channel meeting),
# each with a label file of its speech span: from the first turn's begin to
# the last turn's end of its script, leading silence "sw_/", trailing "sw_\".
for m in m1 m2 m3 m4; do
  "$BIN/meetgen" $m seconds=15 channels=1 seed=${m#m} 2>> meetgen.log
  awk 'NR > 1 { if (!b) b = $2; e = $3 }
       END { b = int(b * 100 + 0.5); e = int(e * 100 + 0.5) - 1
             printf "LAB 0 %d sw_/;\nLAB %d %d speech;\nLAB %d 1497 sw_\\;\n", b - 1, b, e, e + 1 }' \
      $m/script.txt > $m/span.lab
done
# Catalogues: signal and label file per line. With the recorder the signal
# name is not read; the stand-in plays the files of RECPUMP_SOURCE instead,
# one per catalogue line (RECPUMP_DEVICE says how to read them).
printf 'm1/mix.sph m1/span.lab\nm2/mix.sph m2/span.lab\n' > train.lst
printf 'm3/mix.sph m3/span.lab\nm4/mix.sph m4/span.lab\n' > test.lst
export RECPUMP_DEVICE=FileNIST

# The channel file holds every setting and, after training, the model (29
# values, keys without index). It starts without vectors: the first frames
# set them (the ERROR lines "can't read length of vector" say so), and the
# trained vectors are written into it at the end (VadDet.Update.Write = Yes).
cat > chan.cfg <<'CFG'
Tools.Label.Keyword = LAB
Tools.Label.SilentNameBeg = sw_/
Tools.Label.SilentNameEnd = sw_\
Ohrwerk.Device = recpump
Ohrwerk.ReadMode = P
VadDet.Update.MeansAndVars = Yes
VadDet.Update.ShortTime = No
VadDet.Update.Write = Yes
CFG
RECPUMP_SOURCE=m1/mix.sph:m2/mix.sph "$BIN/vadlivefit" chan.cfg train.lst 2> vadlivefit.log

# vadlive on the two other recordings, with a copy that writes nothing back.
sed 's/^VadDet.Update.Write = Yes/VadDet.Update.Write = No/' chan.cfg > live.cfg
RECPUMP_SOURCE=m3/mix.sph:m4/mix.sph "$BIN/vadlive" live.cfg test.lst > vadlive.out 2> vadlive.log

echo "trained model:             $WORK/chan.cfg (VadDet.Speech.Mean, ...)"
echo "labelled and found spans:  $WORK/vadlive.out (one line per recording, then the histograms)"
grep '^vadscan > signal' vadlive.out
