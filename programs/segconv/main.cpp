#include "dbg_mess.h"
#include "segconv.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("segconv", 999);
  return SegConvMain(argc, argv);
}
