// generations.h: the library generations side by side.
//
// Three generations of the library are built from the same classes: the
// current one, the January-2001 one (vadone, ovlfit) and the 1996 one (vadlive,
// vadlivefit). Everything that tells them apart is one record per generation,
// defined field by field in generations.cpp in the same order, so the three
// read as a diff. The components take their part of a record (SFlagList,
// SPreFeatureForm, SFramerGeneration, ...) at construction; the names the
// components declare (kFramerCurrent, gen2001::kPreFeatureForm, ...) refer to
// the parts of these records.
#ifndef GENERATIONS_H
#define GENERATIONS_H

#include "featcalc.h"
#include "framer.h"
#include "lab_list.h"
#include "ohrw_zar.h"
#include "vocsel_gmm.h"
#include "vocsel_graph.h"

struct SLibGeneration {
  const char* Name;             // "current", "January 2001", "1996"
  SFlagList Flags;              // value list of every setting that names a flag
  SPreFeatureForm PreFeature;   // the feature record of both preprocessors
  SFramerGeneration Framer;     // devices, start skew and messages of the window buffer
  SVocSelGeneration VocSel;     // the mixture detector's Use settings and keys
  SLabelGeneration Label;       // label lists
  SOhrwerkGeneration Ohrwerk;   // the look-ahead preprocessor (Flags null: none of its own)
};

extern const SLibGeneration kGenCurrent;
extern const SLibGeneration kGen2001;
extern const SLibGeneration kGen1996;

#endif  // GENERATIONS_H
