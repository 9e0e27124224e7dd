/*
 * Calls two setup helpers, then returns SegConvMain's status as the exit code.
 */
#include "dbg_mess.h"
#include "result_guard.h"
#include "segconv.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("segconv", 999);
  GuardResults();
  return SegConvMain(argc, argv);
}
