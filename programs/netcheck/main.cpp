/*
 * Entry point: two set-up calls, then NetCheckMain; a completed run exits with 1.
 */
#include "dbg_mess.h"
#include "run_signals.h"
#include "netcheck.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("netcheck", 999);
  WatchStandardError();
  return NetCheckMain(argc, argv);
}
