#!/bin/sh
# Trains the mixture models on a generated meeting and runs two detectors
# with them: meetgen -> vadfit -> vadone and vadscan-c.
#   examples/train-and-detect.sh [bindir=build/bin] [workdir=examples-out/train-and-detect]
# Everything is written into the work directory (about 120 MB); standard
# error of every program goes to a .log file there (vadone writes some 18 MB
# of per-frame tables to it). The README's "Training models for each detector"
# shows the commands from the mkdir of the work directory on, line for line
# (ctest holds the two equal): change both together.
set -eu
. "$(dirname "$0")/lib/args.sh"
example_args train-and-detect "meetgen vadfit vadone vadscan-c" "$@"
mkdir -p "$WORK" && cd "$WORK"

# 1. A 620-second meeting: chan0 and chan1 have a speaker each, chan2 is an
#    empty seat that only hears chan1; meeting/script.txt says who spoke when.
#    10 minutes is the least the detectors need (see README, Limits).
"$BIN/meetgen" meeting seconds=620 2> meetgen.log

# 2. vadfit: the program's keys (Zar labels as meetgen writes them; 24-value
#    channel records, the length vadone and vadscan-c read) ...
cat > fit.cfg <<'CFG'
Ohrwerk.Device = FileNIST
Tools.Label.InputMode = ZAR
Tools.Label.Keyword = LAB
Tools.Label.SilentName.0 = sil
Tools.Label.SpeechName.0 = speech
Tools.UsePZMEnergy = No
Tools.UseModLoudTimesZCRate = No
Tools.NormSpecialFeatMix = Yes
CFG
#    ... and the initial models: no vectors, the first frames set them.
echo 'VadDet.Update.MeansAndVars = Yes' > chan-init.cfg
echo 'VadDet.Update.MeansAndVars = Yes' > mix-init.cfg
#    The models land in the working directory: vocsel-chan0.cfg (one per
#    channel, all the same shared model) and vocsel-mix.cfg.
mkdir -p models
(cd models && "$BIN/vadfit" ../fit.cfg ../chan-init.cfg ../mix-init.cfg \
    ../meeting/chan0.sph ../meeting/chan1.sph ../meeting/chan2.sph \
    ../meeting/chan0.lab ../meeting/chan1.lab ../meeting/chan2.lab \
    ../meeting/mix.sph ../meeting/pzmA.sph 1) 2> vadfit.log

# 3. vadone: XML transcripts, one per channel. (OverlapWanted = Yes or the
#    XML_MULT mode would leave the per-channel files with head and foot only.)
cat > one.cfg <<'CFG'
Ohrwerk.Device = FileNIST
Tools.Result.OutputMode = XML
Tools.Result.SpeechLabel = speech
Tools.Result.SilentLabel = ..
Tools.Result.OverlapWanted = No
CFG
mkdir -p one
"$BIN/vadone" one.cfg models/vocsel-chan0.cfg models/vocsel-mix.cfg \
    meeting/chan0.sph meeting/chan1.sph meeting/chan2.sph meeting/mix.sph \
    one/meeting 2> vadone.log

# 4. vadscan-c: the same models (the channel model twice: first and second
#    pass). Its transcripts have bodies only in the XML_MULT mode with
#    OverlapWanted = Yes. CorrelationThres below 1 switches the crosstalk
#    rejection on; NormSpecialFeatChan = No keeps the seat's copy quieter
#    than the speaker it copies.
cat > older.cfg <<'CFG'
Ohrwerk.Device = FileNIST
Tools.Result.OutputMode = XML_MULT
Tools.Result.SpeechLabel = speech
Tools.Result.SilentLabel = ..
Tools.Result.OverlapWanted = Yes
Tools.NormSpecialFeatChan = No
Tools.CorrelationThres = 0.5
CFG
mkdir -p older
"$BIN/vadscan-c" older.cfg models/vocsel-chan0.cfg models/vocsel-chan0.cfg models/vocsel-mix.cfg \
    meeting/chan0.sph meeting/chan1.sph meeting/chan2.sph meeting/mix.sph \
    older/meeting meeting/pzmA.sph 1 2> vadscan-c.log

echo "who spoke when:      $WORK/meeting/script.txt"
echo "vadone transcripts:  $WORK/one/meeting.0.trs .. meeting.2.trs (global: one/meeting)"
echo "vadscan-c:           $WORK/older/meeting.0.trs .. meeting.2.trs (global: older/meeting)"
echo "keys missing from a parameter file (default kept): 'can't read value for:' lines in $WORK/*.log"
