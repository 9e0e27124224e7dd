#!/bin/sh
# The small utilities on a generated meeting: netcheck, lagestim, refalign,
# segconv, scorecmp, tagfill and hdrfix.
#   examples/utilities.sh [bindir=build/bin] [workdir=examples-out/utilities]
set -eu
. "$(dirname "$0")/lib/args.sh"
example_args utilities "meetgen netcheck lagestim refalign segconv scorecmp tagfill hdrfix" "$@"
mkdir -p "$WORK" && cd "$WORK"
# netcheck, lagestim, refalign and tagfill end with status 1 after a complete run.
done1() { "$@" || [ $? -eq 1 ]; }

# A 20-second meeting: chan0 and chan1 speak, chan2 is an empty seat beside
# chan1, pzmA a table microphone; meeting/script.txt says who spoke when.
"$BIN/meetgen" meeting seconds=20 2> meetgen.log
frames=1998  # 20 s: 2 x (320,000 / 320) - 2 frames of 10 ms

# netcheck: the posterior detector over one posterior file, with the VadDet.
# keys of a parameter file; one decision a frame (1 undecided, 2 pause, 13 speech).
done1 "$BIN/netcheck" meeting/vocsel-chan.cfg meeting/chan0.sph.apost > netcheck.out 2> netcheck.log

# lagestim: histogram of the best lags between two channels, windows of 1024
# samples, lags up to 64, only windows correlated above 0.5 counted. The
# seat hears chan1's speaker 14 samples late but starts 64 samples earlier
# (start skews), so the peak is at +50.
done1 "$BIN/lagestim" meeting/chan1.sph meeting/chan2.sph 1024 1024 64 0.5 > lagestim.out

# refalign: per 10 ms, the best correlation of chan0 with the table
# microphones (windows of 320 samples, lags up to 40) and the lag movement:
# a frame file (pfile, 2 values a row) named after the channel, chan0.correl.
done1 "$BIN/refalign" meeting/chan0.sph 320 160 40 0.0 meeting/pzmA.sph 1 2> refalign.log

# segconv: segment time marks (file, channel, speaker, begin and end in
# seconds, a tag, the words) to one frame label file per channel, here
# <prefix>0.lab to <prefix>2.lab for the frames 0 to frames - 1.
awk 'NR > 1 { printf "meeting %d spk%d %s %s <o,f0,male> some words\n", $1, $1, $2, $3 }' meeting/script.txt > turns.stm
echo "meeting 2 none 1.00 2.00 <o,f0,male> [noise]" >> turns.stm
"$BIN/segconv" turns.stm seg 3 0 $((frames - 1)) 2> segconv.log

# scorecmp: precision and recall in percent of a hypothesis (segments in
# whole seconds; digits after a point are ignored) against a reference
# (segments in frames, both ends included): here netcheck's speech runs
# against chan0's turns.
awk 'NR > 1 && $1 == 0 { printf "chan0 %d %d\n", int($2 * 100 + 0.5), int($3 * 100 + 0.5) - 1 }' meeting/script.txt > ref.lst
awk '{ s = ($1 == 13) } s && !on { b = NR - 1 } !s && on { printf "chan0 %.2f %.2f\n", b / 100, (NR - 2) / 100 } { on = s }
     END { if (on) printf "chan0 %.2f %.2f\n", b / 100, (NR - 1) / 100 }' netcheck.out > hyp.lst
"$BIN/scorecmp" ref.lst hyp.lst chan0 chan0 > scorecmp.out

# tagfill: a label file in which all frames carry one label (0 here).
done1 "$BIN/tagfill" $frames 0 silence.lab

# hdrfix: raw little-endian samples to ILS files ("16" appended to the name),
# listed in a catalogue whose second word is the path. The raw samples here
# are chan0's, cut from its NIST file (1024-byte header, big-endian samples).
tail -c +1025 meeting/chan0.sph | dd conv=swab status=none > chan0.raw
echo "chan0 chan0.raw" > raw.lst
"$BIN/hdrfix" raw.lst

echo "netcheck decisions: $WORK/netcheck.out    lag histogram: $WORK/lagestim.out"
echo "correlations:       $WORK/meeting/chan0.correl   labels: $WORK/seg0.lab .. seg2.lab, $WORK/silence.lab"
echo "precision, recall:  $(cat scorecmp.out)    ILS file: $WORK/chan0.raw16"
