#include "dbg_mess.h"
#include "hdrfix.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("hdrfix", 999);
  return HdrFixMain(argc, argv);
}
