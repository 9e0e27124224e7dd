// tool_keys.h: the typed key readers of the programs, the holder of
// Tools.Label.Keyword, and what framedump and vadfit share of their Tools.* keys:
// the four keys both read first and the label names read by index.
#ifndef TOOL_KEYS_H
#define TOOL_KEYS_H

#include <cstdio>
#include <string>
#include <vector>

#include "out_mode.h"
#include "paramet.h"

// A CParString value as text: null counts as "".
std::string ParText(const CParString& p);

// One key through its typed parameter class: a missing key prints the class's
// ERROR line and gives def. Booleans are written Yes or No.
bool ReadBoolKey(const char* key, FILE* cfg, bool def);
int ReadIntKey(const char* key, FILE* cfg, int def);
float ReadFloatKey(const char* key, FILE* cfg, float def);
std::string ReadStringKey(const char* key, FILE* cfg, const std::string& def);
int ReadModeKey(const char* key, FILE* cfg, int def);  // one of kToolModeList

// The keys both programs read first, in this order.
struct sToolHeadKeys {
  int OutputMode = FrameWise;      // Tools.Result.OutputMode; no effect
  int LabelInputMode = FrameWise;  // Tools.Label.InputMode
  std::string SpeechLabel = " ";            // Tools.Result.SpeechLabel; "NONE" becomes ""
  std::string SilentLabel = "-";            // Tools.Result.SilentLabel; likewise
};

// The normalisation keys both programs read (each program in its own order).
struct sNormKeys {
  bool NormSpecialFeatChan = true;
  float NormSpecialFeatChanPerc = 0.0f;  // 0: plain loudness maxima; else the percentile
  bool NormSpecialFeatMix = false;
  bool UsePZMEnergy = true;
  bool UseModLoudTimesZCRate = true;
  // Channel normalisation: Tools.NormSpecialFeatChan, or a non-zero percentile.
  bool normChan() const { return NormSpecialFeatChan || NormSpecialFeatChanPerc != 0.0f; }
};

// Reads the four head keys from cfg, keeping the values in s as defaults.
void ReadToolHeadKeys(FILE* cfg, sToolHeadKeys& s);

// Tools.Result.SpeechLabel and Tools.Result.SilentLabel from cfg in this order,
// the values given as defaults.
void ReadLabelTexts(FILE* cfg, std::string& speech, std::string& silent);

// A result label "NONE" becomes the empty text (no other effect).
void ClearNoneLabels(std::string& speech, std::string& silent);
void ClearNoneLabels(sToolHeadKeys& s);

// The holder of Tools.Label.Keyword (default "???"); the programs call it CTool.
class CLabelKeywordTool {
 public:
  explicit CLabelKeywordTool(FILE* cfg);
  std::string keyWord() const;  // "" when the parameter holds none
  CParString LabelKeyWord;
};

// The keyword the label lists are made with: "XML" in the XML input mode,
// otherwise the value of Tools.Label.Keyword.
std::string LabelListKeyword(const sToolHeadKeys& s, const CLabelKeywordTool& tool);

// Reads count names under keyBase followed by the index (0 up). 0, or -1 after
// "ERROR: can't find %d-th <what> in cfg-file '<cfgName>'\n" on standard error
// for the first name still "???"; names gets the names read before it.
int ReadLabelNames(FILE* cfg, const char* keyBase, const char* what, int count, const std::string& cfgName,
                   std::vector<std::string>& names);

#endif  // TOOL_KEYS_H
