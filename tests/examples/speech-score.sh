#!/bin/sh
# speech-score.sh <script.txt> <transcript> <speaker> <skew> <min-recall> <min-precision>
# Scores the speech of one per-channel transcript against a generated meeting's
# script, frame by frame, and fails when recall or precision is below its bound.
#   transcript: XML ('<Sync time="t"/>' then the label line) or frame-wise
#               ("<frame>: <label>"); the speech label is "speech".
#   speaker:    the script's speaker of this channel, or -1 for a seat without
#               one (then the bounds are read as: at most min-recall x 100 %
#               of the frames may be found as speech).
#   skew:       leading samples of the channel file that the detector did not
#               skip (meetgen's start skew, (15 - id) x 64), 0 if it did.
# Frame k covers the samples from 160 k, its time is the centre of the
# 256-sample window: (160 k + 128 - skew) / 16000 s.
set -eu
[ $# -eq 6 ] || { echo "usage: $0 <script.txt> <transcript> <speaker> <skew> <min-recall> <min-precision>" >&2; exit 2; }
awk -v spk="$3" -v skew="$4" -v minr="$5" -v minp="$6" -v trs="$2" '
  FNR == NR { if ($1 !~ /^#/ && $1 == spk) { n++; beg[n] = $2; end[n] = $3 } next }
  # XML: the head gives the last frame, each Sync line opens a stretch.
  /<Turn startTime=/ { match($0, /endTime="[^"]*"/); last = int(substr($0, RSTART + 9, RLENGTH - 10) * 100 + 0.5) }
  /^<Sync time="/ { sync = substr($0, 13) + 0; getline; mark(int(sync * 100 + 0.5), $0 == "speech"); next }
  /^[0-9]+: / { f = $1 + 0; if (f > last) last = f; mark(f, $2 == "speech") }
  function mark(f, sp) { while (cur < f) found[cur++] = on; on = sp; if (!xml) found[cur++] = on }
  BEGIN { cur = 0; on = 0 }
  /^<\?xml/ { xml = 1 }
  END {
    if (xml) while (cur <= last) found[cur++] = on
    if (cur == 0) { print trs ": no frames" > "/dev/stderr"; exit 1 }
    for (k = 0; k < cur; k++) {
      t = (160 * k + 128 - skew) / 16000.0; truth = 0
      for (i = 1; i <= n && !truth; i++) truth = (t >= beg[i] && t < end[i])
      ref += truth; det += found[k]; hit += truth && found[k]
    }
    if (spk < 0) {
      printf "%s: %d of %d frames found as speech (seat without a speaker)\n", trs, det, cur
      exit !(det <= minr * cur)
    }
    r = ref ? hit / ref : 0; p = det ? hit / det : 0
    printf "%s: recall %.3f precision %.3f over %d speech frames of %d\n", trs, r, p, ref, cur
    exit !(ref > 0 && r >= minr && p >= minp)
  }' "$1" "$2"
