/*
 * Entry point: two set-up calls, then OvlFitMain's value as the exit status.
 */
#include "dbg_mess.h"
#include "ovlfit.h"
#include "result_guard.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("vadfit-multi-overlap", 999);
  GuardResults();
  return OvlFitMain(argc, argv);
}
