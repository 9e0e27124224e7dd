#include "dbg_mess.h"
#include "vadfit.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("vadfit-multiwav-withmix-withnorm-lapel-withpzm-simple", 999);
  return VadFitMain(argc, argv);
}
