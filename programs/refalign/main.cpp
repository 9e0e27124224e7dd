#include "dbg_mess.h"
#include "refalign.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("refalign", 999);
  return RefAlignMain(argc, argv);
}
