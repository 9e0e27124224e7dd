// vadone.h: the adaptive detector's run. Every channel and the mix of a meeting
// recording get a front-end and a mixture detector that adapts on line; after a
// statistics pass the detectors decide every 10 ms frame on normalised features
// with energies relative to the frame's mean, and the results (active channel,
// overlap) go to frame-wise files or XML transcripts.
#ifndef VADONE_H
#define VADONE_H

// The whole run: 0 after a completed run (also when a signal ended early: the
// tables cover the frames every signal delivered), -1 after a refused command
// line, a parameter or global result file that cannot be opened, or a signal
// that cannot be started or restarted. The detectors are never destroyed, so
// nothing is written back into the model files.
int VadOneMain(int argc, char** argv);

#endif  // VADONE_H
