#include "dbg_mess.h"
#include "ovlfit.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("vadfit-multi-overlap", 999);
  return OvlFitMain(argc, argv);
}
