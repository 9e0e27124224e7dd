#include "dbg_mess.h"
#include "lagestim.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("lagestim", 999);
  return LagEstimMain(argc, argv);
}
