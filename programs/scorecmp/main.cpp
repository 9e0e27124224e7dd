#include "dbg_mess.h"
#include "scorecmp.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("scorecmp", 999);
  return ScoreCmpMain(argc, argv);
}
