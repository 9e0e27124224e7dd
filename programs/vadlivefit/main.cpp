/*
 * Entry point of vadlivefit: sets up out-of-memory handling and the standard-error watch, then
 * runs VadLiveFitMain.
 */
#include "dbg_mess.h"
#include "run_signals.h"
#include "vadlivefit.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("vadfit", 999);
  WatchStandardError();
  return VadLiveFitMain(argc, argv);
}
