#!/bin/sh
# Trains the speech and silence mixtures of the look-ahead preprocessor's
# detector over a list of labelled signals and writes a complete new
# parameter file: ovlfit.
#   examples/ovlfit.sh [bindir=build/bin] [workdir=examples-out/ovlfit]
set -eu
. "$(dirname "$0")/lib/args.sh"
example_args ovlfit "meetgen ovlfit" "$@"
mkdir -p "$WORK" && cd "$WORK"

# A 30-second meeting; its two speaking channels and their Zar label files.
"$BIN/meetgen" meeting seconds=30 2> meetgen.log
# The file list: a signal and its label file per line; an empty line ends it.
printf 'meeting/chan0.sph meeting/chan0.lab\nmeeting/chan1.sph meeting/chan1.lab\n' > train.lst

# One mixture per class (the default); the label names say which frames
# train which class. Every other key keeps its default; the detector starts
# without vectors and the first frames of each class set them.
cat > ovl.cfg <<'CFG'
Ohrwerk.Device = FileNIST
Tools.Label.InputMode = ZAR
Tools.Label.Keyword = LAB
Tools.Label.SilentName.0 = sil
Tools.Label.SpeechName.0 = speech
VadDet.Update.MeansAndVars = Yes
CFG
"$BIN/ovlfit" ovl.cfg train.lst new.cfg > ovlfit.out 2> ovlfit.log

# new.cfg holds every key of the preprocessor and its detector, the trained
# means and variances (24 values) included, and can be given to ovlfit again.
echo "new parameter file: $WORK/new.cfg (VadDet.Speech.0.Mean, VadDet.Silent.0.Mean, ...)"
