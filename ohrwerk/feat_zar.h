// feat_zar.h: the simple front-end of the batch programs in one include: the
// feature records, the Bark feature computation and CLeanFront.
#ifndef FEAT_ZAR_H
#define FEAT_ZAR_H

#include "feature.h"
#include "featcalc.h"
#include "leanfront.h"

#endif  // FEAT_ZAR_H
