/*
 * Reads typed configuration keys through the paramet parameter classes. Each reader builds one
 * parameter object on the cfg stream and returns its value, with the caller's value as the
 * default. ReadToolHeadKeys reads the output mode, then the label input mode, then the two result
 * labels. ClearNoneLabels runs afterwards and turns "NONE" into empty text. ReadLabelNames reads
 * indexed names and stops at the first one still at its default.
 */
#include "tool_keys.h"

std::string ParText(const CParString& p) { return p.Par ? std::string(p.Par) : std::string(); }

// The bool default goes to CParBool as 1 or 0, and any non-zero Par reads back as true.
bool ReadBoolKey(const char* key, FILE* cfg, bool def) { return CParBool(key, cfg, def ? 1 : 0).Par != 0; }
int ReadIntKey(const char* key, FILE* cfg, int def) { return CParInt(key, cfg, def).Par; }
float ReadFloatKey(const char* key, FILE* cfg, float def) { return CParFloat(key, cfg, def).Par; }
std::string ReadStringKey(const char* key, FILE* cfg, const std::string& def) {
  return ParText(CParString(key, cfg, def.c_str()));
}
int ReadModeKey(const char* key, FILE* cfg, int def) { return CParEnum(key, kToolModeList, cfg, def).Par; }

void ReadToolHeadKeys(FILE* cfg, sToolHeadKeys& s) {
  s.OutputMode = ReadModeKey("Tools.Result.OutputMode", cfg, s.OutputMode);
  s.LabelInputMode = ReadModeKey("Tools.Label.InputMode", cfg, s.LabelInputMode);
  ReadLabelTexts(cfg, s.SpeechLabel, s.SilentLabel);
}

void ReadLabelTexts(FILE* cfg, std::string& speech, std::string& silent) {
  speech = ReadStringKey("Tools.Result.SpeechLabel", cfg, speech);
  silent = ReadStringKey("Tools.Result.SilentLabel", cfg, silent);
}

void ClearNoneLabels(std::string& speech, std::string& silent) {
  if (speech == "NONE") speech.clear();
  if (silent == "NONE") silent.clear();
}

void ClearNoneLabels(sToolHeadKeys& s) { ClearNoneLabels(s.SpeechLabel, s.SilentLabel); }

CLabelKeywordTool::CLabelKeywordTool(FILE* cfg) : LabelKeyWord("Tools.Label.Keyword", cfg, "???") {}

std::string CLabelKeywordTool::keyWord() const { return ParText(LabelKeyWord); }

std::string LabelListKeyword(const sToolHeadKeys& s, const CLabelKeywordTool& tool) {
  return s.LabelInputMode == XML ? std::string("XML") : tool.keyWord();
}

int ReadLabelNames(FILE* cfg, const char* keyBase, const char* what, int count, const std::string& cfgName,
                   std::vector<std::string>& names) {
  // For example, keyBase "Tools.Label.SilentName." with count 2 reads keys
  // "Tools.Label.SilentName.0" and "Tools.Label.SilentName.1".
  for (int i = 0; i < count; i++) {
    std::string key = keyBase + std::to_string(i);
    std::string name = ParText(CParString(key.c_str(), cfg, "???"));
    if (name == "???") {
      std::fprintf(stderr, "ERROR: can't find %d-th %s in cfg-file '%s'\n", i, what, cfgName.c_str());
      return -1;
    }
    names.push_back(name);
  }
  return 0;
}
