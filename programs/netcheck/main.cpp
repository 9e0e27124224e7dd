#include "dbg_mess.h"
#include "netcheck.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("netcheck", 999);
  return NetCheckMain(argc, argv);
}
