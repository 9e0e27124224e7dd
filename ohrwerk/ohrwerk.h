// ohrwerk.h: the look-ahead preprocessor and its post-processing components.
#ifndef OHRWERK_H
#define OHRWERK_H

#include "delta.h"
#include "gainctrl.h"
#include "linenorm.h"
#include "ohrw_zar.h"

#endif  // OHRWERK_H
