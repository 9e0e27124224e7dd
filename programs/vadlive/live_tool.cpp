/*
 * Reads the keyword and both silence-marker parameters from cfg.
 */
#include "live_tool.h"

CTool::CTool(FILE* cfg)
    : CLabelKeywordTool(cfg),
      SilentNameBeg("Tools.Label.SilentNameBeg", cfg, "sw_/"),
      SilentNameEnd("Tools.Label.SilentNameEnd", cfg, "sw_\\") {}
