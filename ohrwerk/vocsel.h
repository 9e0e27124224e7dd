// vocsel.h: every speech/non-speech detector of the library and the types they
// share (vocsel_graph.h).
#ifndef VOCSEL_H
#define VOCSEL_H

#include "vocsel_graph.h"
#include "vocsel_ann.h"
#include "vocsel_gmm.h"
#include "vocsel_ovl.h"

#endif  // VOCSEL_H
