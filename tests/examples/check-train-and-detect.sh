#!/bin/sh
# check-train-and-detect.sh <example> <bindir> <dir>: runs the example and
# scores the detectors' per-channel transcripts against the meeting's script.
# (check-readme.sh checks that the README shows the example's commands.)
#
# Bounds: a detector that follows the script errs only at the edges of the
# turns. Each speaker has about 60 turns; the 20 ms ramps of the generated
# voices, the 256-sample window, the 0.2 s minimum durations and the 0.05 s
# late falls of vadscan-c cost at most about 20 frames a turn, some 1,200 of
# 25,000 speech frames (5 %). Recall 0.9 and precision 0.85 leave twice that
# margin and still fail a detector that misses a speaker's turns or takes the
# neighbour's crosstalk for speech (that alone would put precision near 0.5).
# The seat without a speaker hears its neighbour at a third of her level:
# after vadscan-c's crosstalk rejection at most 2 % of its frames may be
# speech (before it, about 40 % are); vadone rejects no crosstalk, so its
# seat is not scored.
set -eu
here=$(dirname "$0")
. "$here/run-example.sh"
run_example "$1" "$2" "$3"
score() { sh "$here/speech-score.sh" meeting/script.txt "$@"; }
for d in one older; do
  # neither program skips the start skew: chan0 starts 15 x 64 samples late, chan1 14 x 64
  score $d/meeting.0.trs 0 960 0.9 0.85
  score $d/meeting.1.trs 1 896 0.9 0.85
done
score older/meeting.2.trs -1 832 0.02 0
cd / && rm -rf "$3"
