/*
 * Calls two setup helpers, then returns ScoreCmpMain's status as the exit code.
 */
#include "dbg_mess.h"
#include "run_signals.h"
#include "scorecmp.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("scorecmp", 999);
  WatchStandardError();
  return ScoreCmpMain(argc, argv);
}
