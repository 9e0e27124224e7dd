/*
 * Entry point: two set-up calls, then FrameDumpMain's value as the exit status.
 */
#include "dbg_mess.h"
#include "framedump.h"
#include "result_guard.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("framedump", 999);
  GuardResults();
  return FrameDumpMain(argc, argv);
}
