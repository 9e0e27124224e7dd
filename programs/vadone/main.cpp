#include "dbg_mess.h"
#include "one_setup.h"
#include "vadone.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory(kVadOneModule, 999);
  return VadOneMain(argc, argv);
}
