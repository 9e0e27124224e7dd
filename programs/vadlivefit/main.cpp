#include "dbg_mess.h"
#include "vadlivefit.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("vadfit", 999);
  return VadLiveFitMain(argc, argv);
}
