/*
 * Entry point of vadlive: sets up out-of-memory handling and the standard-error watch, then runs
 * VadLiveMain.
 */
#include "dbg_mess.h"
#include "run_signals.h"
#include "vadlive.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("vadscan", 999);
  WatchStandardError();
  return VadLiveMain(argc, argv);
}
