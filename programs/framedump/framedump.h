// framedump.h: the exporter's run. One recording (N channels with a label file
// each, the mix, M table microphones) becomes normalised feature files and 0/1
// label files in the pfile layout, for training the outside classifier.
//
// Progress lines go to standard output; the frame-count lines, the statistics,
// skew and label-correction reports and all errors go to standard error.
#ifndef FRAMEDUMP_H
#define FRAMEDUMP_H

// The whole run: 0 after a completed run, -1 after a refused command line, a
// parameter, label or output file that cannot be opened, a missing label name,
// a signal that cannot be started, or an output file that cannot be written.
int FrameDumpMain(int argc, char** argv);

#endif  // FRAMEDUMP_H
