#include "dbg_mess.h"
#include "vadlive.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("vadscan", 999);
  return VadLiveMain(argc, argv);
}
