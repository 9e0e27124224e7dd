/*
 * Entry point: two set-up calls, then LagEstimMain; a completed run exits with 1.
 */
#include "dbg_mess.h"
#include "run_signals.h"
#include "lagestim.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("lagestim", 999);
  WatchStandardError();
  return LagEstimMain(argc, argv);
}
