// live_tool.h: CTool of the live programs: the label keyword and the two texts
// that mark the leading and the trailing silence label.
#ifndef LIVE_TOOL_H
#define LIVE_TOOL_H

#include <cstdio>
#include <string>

#include "paramet.h"
#include "tool_keys.h"

// Reads, in this order: Tools.Label.Keyword ("???"), Tools.Label.SilentNameBeg
// ("sw_/") and Tools.Label.SilentNameEnd ("sw_\"). A missing key prints the
// parameter's ERROR line and keeps the default. cfg is read here, not kept.
class CTool : public CLabelKeywordTool {
 public:
  explicit CTool(FILE* cfg)
      : CLabelKeywordTool(cfg),
        SilentNameBeg("Tools.Label.SilentNameBeg", cfg, "sw_/"),
        SilentNameEnd("Tools.Label.SilentNameEnd", cfg, "sw_\\") {}
  // The values as text ("" when a parameter holds none).
  std::string silentNameBeg() const { return ParText(SilentNameBeg); }
  std::string silentNameEnd() const { return ParText(SilentNameEnd); }

  CParString SilentNameBeg;
  CParString SilentNameEnd;
};

#endif  // LIVE_TOOL_H
