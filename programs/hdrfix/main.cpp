/*
 * Entry point: two set-up calls, then HdrFixMain, whose 0 or -1 becomes the exit status.
 */
#include "dbg_mess.h"
#include "hdrfix.h"
#include "result_guard.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("hdrfix", 999);
  GuardResults();
  return HdrFixMain(argc, argv);
}
