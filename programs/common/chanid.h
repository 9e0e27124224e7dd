// chanid.h: identity character and start skew of a channel or table-microphone
// file, taken from its name (vadscan, framedump and refalign use the same rule).
#ifndef CHANID_H
#define CHANID_H

#include <string>

// Bytes of start skew per step of the identity value.
constexpr int kSkewStepBytes = 128;

struct sChanIdentity {
  std::string Id;  // the character before the last '.', or "" when there is none
  int Skew = 0;    // start skew in bytes: (15 - v) * 128 for a hex identity v, else 0
  bool Valid = false;  // true only for '0'..'9' and 'A'..'F' (upper case)
};

// Identity of the file name as given on the command line (directories included).
// A name without a '.', or starting with its last '.', has the identity "";
// such a name and any identity other than a hex digit get skew 0 and Valid false.
sChanIdentity GetChanIdentity(const char* fileName);

// Skew in bytes of one identity character, or -1 when it is no upper-case hex digit.
int SkewOfIdChar(char id);

#endif  // CHANID_H
