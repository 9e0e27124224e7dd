/*
 * Calls the memory and result setup, then returns RefAlignMain's status.
 */
#include "dbg_mess.h"
#include "refalign.h"
#include "result_guard.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("refalign", 999);
  GuardResults();
  return RefAlignMain(argc, argv);
}
