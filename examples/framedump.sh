#!/bin/sh
# Writes training data for an outside classifier: normalised feature rows and
# 0/1 label rows per frame of each channel and of the mix (pfile layout).
#   examples/framedump.sh [bindir=build/bin] [workdir=examples-out/framedump]
set -eu
. "$(dirname "$0")/lib/args.sh"
example_args framedump "meetgen framedump" "$@"
mkdir -p "$WORK" && cd "$WORK"

# A one-minute meeting with Zar label files chan<id>.lab beside the signals.
"$BIN/meetgen" meeting seconds=60 2> meetgen.log

# framedump skips each channel's start skew (as vadscan does) but takes the
# label frames as they are; meetgen's labels count from each file's first
# sample, so here they lag the features by the skew (6 frames for chan0).
cat > dump.cfg <<'CFG'
Ohrwerk.Device = FileNIST
Tools.Label.InputMode = ZAR
Tools.Label.Keyword = LAB
Tools.Label.SilentName.0 = sil
Tools.Label.SpeechName.0 = speech
Tools.UsePZMEnergy = No
Tools.ChanFeatFileOut = Yes
Tools.ChanLabFileOut = Yes
Tools.MixFeatFileOut = Yes
Tools.MixLabFileOut = Yes
CFG

# Output names: <outpath>/<signal argument>.pfile and .pflab, so the folder
# of the signal arguments must exist below the output path.
mkdir -p feats/meeting
"$BIN/framedump" dump.cfg feats meeting/chan0.sph meeting/chan1.sph meeting/chan2.sph \
    meeting/chan0.lab meeting/chan1.lab meeting/chan2.lab meeting/mix.sph meeting/pzmA.sph 1 \
    > framedump.out 2> framedump.log

echo "features (26 values a frame, mix 24): $WORK/feats/meeting/*.sph.pfile"
echo "labels (1 = speech):                  $WORK/feats/meeting/*.sph.pflab"
echo "a file's header:                      head -c 300 $WORK/feats/meeting/chan0.sph.pflab"
