/*
 * Calls two setup helpers, then returns TagFillMain's status as the exit code.
 */
#include "dbg_mess.h"
#include "result_guard.h"
#include "tagfill.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("tagfill", 999);
  GuardResults();
  return TagFillMain(argc, argv);
}
