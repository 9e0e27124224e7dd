// vadfit.h: the trainer's run. The channel models (one shared model, or one per
// channel) and the mix model of one recording are trained from its signals and
// label files and written as "vocsel-chan%d.cfg" and "vocsel-mix.cfg" into the
// working directory; on request the normalised training rows and 0/1 labels go
// to pfiles beside the signals.
//
// Channel 0 is the lapel channel: its model learns only from the mix's view of
// each frame (silence, its own speaker, or only others speaking).
#ifndef VADFIT_H
#define VADFIT_H

// The whole run: 0 after a completed run (also when a signal ended early: the
// models are written as they stand), -1 after a refused command line, a
// parameter, label or output file that cannot be opened, a missing label name, a
// signal that cannot be started, or an output file that cannot be written.
int VadFitMain(int argc, char** argv);

#endif  // VADFIT_H
