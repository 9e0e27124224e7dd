/*
 * Entry point of vadone: sets up out-of-memory handling, calls GuardResults, then runs VadOneMain.
 */
#include "dbg_mess.h"
#include "one_setup.h"
#include "result_guard.h"
#include "vadone.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory(kVadOneModule, 999);
  GuardResults();
  return VadOneMain(argc, argv);
}
