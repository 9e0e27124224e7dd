// chanid: identity character and start skew of a signal file.
#include "chanid.h"

#include <cstring>

int SkewOfIdChar(char id) {
  int v;
  if (id >= '0' && id <= '9') {
    v = id - '0';
  } else if (id >= 'A' && id <= 'F') {
    v = 10 + (id - 'A');
  } else {
    return -1;  // lower-case letters included: the recordings only name channels in upper case
  }
  return (15 - v) * kSkewStepBytes;
}

sChanIdentity GetChanIdentity(const char* fileName) {
  sChanIdentity r;
  if (!fileName) return r;
  const char* dot = std::strrchr(fileName, '.');
  if (!dot || dot == fileName) return r;
  r.Id.assign(1, dot[-1]);
  int skew = SkewOfIdChar(dot[-1]);
  if (skew >= 0) {
    r.Skew = skew;
    r.Valid = true;
  }
  return r;
}
