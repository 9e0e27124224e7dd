#!/bin/sh
# check-utilities.sh <example> <bindir> <dir>: runs the example and checks
# each utility's result against the meeting's script, the layout of its
# inputs, or a direct count over its inputs.
set -eu
here=$(dirname "$0")
. "$here/run-example.sh"
run_example "$1" "$2" "$3"
frames=1998

# Rows of a frame file as numbers: "<row number> <values...>"; kinds d or f per value.
rows() { # <file> <kinds of the values after the two index columns>
  od -A n -v -t u1 -j 32768 -w$((4 * (2 + ${#2}))) "$1" | awk -v kinds="$2" '
    function be(i) { return $(i) * 16777216 + $(i + 1) * 65536 + $(i + 2) * 256 + $(i + 3) }
    function fl(i,  b, e, m) { b = be(i); e = int(b / 8388608) % 256; m = b % 8388608
      return (b >= 2147483648 ? -1 : 1) * (e ? (1 + m / 8388608) * 2 ^ (e - 127) : m * 2 ^ -149) }
    { if (be(1) != 0) exit 1; printf "%d", be(5)
      for (k = 1; k <= length(kinds); k++) printf " %.6g", substr(kinds, k, 1) == "d" ? be(4 * k + 5) : fl(4 * k + 5)
      print "" }'
}
# Speaker s talks at time t (script lines "<speaker> <begin> <end>").
speaks='function speaks(s, t,  i) { for (i = 1; i <= n; i++) if (spk[i] == s && t >= beg[i] && t < end[i]) return 1; return 0 }
        FNR == NR { if (FNR > 1) { n++; spk[n] = $1; beg[n] = $2; end[n] = $3 } next }'

# netcheck: one decision per frame. The posteriors follow the script at each
# frame's centre; the detector's minimum durations (0.2 s in meetgen's
# parameter file) delay each decision by up to 20 frames, some 5 % of the
# speech of chan0's two turns: recall 0.85, precision 0.9 leave margin.
[ "$(wc -l < netcheck.out)" -eq $frames ]
awk '$1 != 1 && $1 != 2 && $1 != 13 { exit 1 } { printf "%d: %s\n", NR - 1, $1 == 13 ? "speech" : "-" }' netcheck.out > netcheck.fwise
sh "$here/speech-score.sh" meeting/script.txt netcheck.fwise 0 0 0.85 0.9

# lagestim: lags -64 .. 64; the seat's copy of chan1's speaker is 14 samples
# late in the meeting, but the seat's file starts (15 - 2) x 64 samples late
# against chan1's (15 - 1) x 64, so in the files it is 64 - 14 = 50 samples
# early: y[i - 50] = x[i], the peak at +50. chan1's speaker talks 4.8 s in
# two turns, some 75 windows of 1024 samples: at least 50 must land there.
[ "$(wc -l < lagestim.out)" -eq 129 ]
awk 'NR == 1 && $1 != -64 { exit 1 } NR == 129 && $1 != 64 { exit 1 }
     $2 > best { best = $2; at = $1 } END { printf "lagestim: peak at %d with %d windows\n", at, best; exit !(at == 50 && best >= 50) }' lagestim.out

# refalign: row r is the window from (r - 1) x 160 samples of the meeting (one
# padding row first). The table microphone carries chan0's speaker at a
# quarter of her level over a floor of 40: while she talks the best
# correlation stays near 1; in frames where nobody talks only noise meets
# noise (the best of 40 lags over 60 products: about 0.35).
grep -a -q '^-format 2dff$' meeting/chan0.correl
rows meeting/chan0.correl ff | awk "$speaks"' { t = $1 * 0.01; if (speaks(0, t)) { a += $2; na++ } else if (!speaks(1, t)) { q += $2; nq++ } }
  END { printf "refalign: mean best correlation %.3f while chan0 talks, %.3f in silence\n", a / na, q / nq
        exit !(na > 500 && nq > 500 && a / na > 0.8 && q / nq < 0.5) }' meeting/script.txt -

# segconv: every row of each channel's file: 1 in the frames of its turns
# (begin and end rounded to frames, the end frame excluded), else 0; the
# seat's only segment is "[noise]", which labels 0.
for c in 0 1 2; do
  grep -a -q "^-num_frames $frames\$" seg$c.lab
  rows seg$c.lab d | awk "$speaks"' { want = 0
      for (i = 1; i <= n; i++) if (spk[i] == c && $1 >= int(beg[i] * 100 + 0.5) && $1 < int(end[i] * 100 + 0.5)) want = 1
      if ($1 != FNR - 1 || $2 != want) bad++; rows++ }
    END { exit bad > 0 || rows != frames }' c=$c frames=$frames meeting/script.txt -
done

# scorecmp, counted here from the two lists: reference frames b..e, hypothesis
# frames 100 x b..100 x e (whole seconds), over frames 0 up to the larger end.
awk 'FNR == NR { for (f = $2; f <= $3; f++) r[f] = 1; if ($3 > last) last = $3; next }
     { b = int($2); e = int($3); for (f = 100 * b; f <= 100 * e; f++) h[f] = 1; if (100 * e > last) last = 100 * e }
     END { for (f = 0; f < last; f++) { nr += r[f]; nh += h[f]; nb += r[f] && h[f] }
           printf "%4.2f\t%4.2f\t%d\n", 100 * nb / nh, 100 * nb / nr, nr }' ref.lst hyp.lst > scorecmp.want
cmp scorecmp.out scorecmp.want

# tagfill: the header and one row (0, i, 0) per frame.
grep -a -q "^-num_frames $frames\$" silence.lab
rows silence.lab d | awk '$1 != NR - 1 || $2 != 0 { exit 1 } END { exit NR != frames }' frames=$frames

# hdrfix: the 512-byte ILS header (rate 16000, the little-endian mark
# -32000, 32149, the ADC bits 4), then the raw bytes unchanged.
[ "$(wc -c < chan0.raw16)" -eq $(($(wc -c < chan0.raw) + 512)) ]
tail -c +513 chan0.raw16 | cmp - chan0.raw
[ "$(od -A n -t x1 -j 244 -N 12 chan0.raw16 | tr -d ' ')" = 803e00000083ffff957d0000 ]
[ "$(od -A n -t x1 -j 20 -N 8 chan0.raw16 | tr -d ' ')" = 0000000001000000 ]
[ "$(od -A n -t x1 -j 293 -N 5 chan0.raw16 | tr -d ' ')" = 0004000000 ]
cd / && rm -rf "$3"
