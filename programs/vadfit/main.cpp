/*
 * Arms out-of-memory reporting and the result guard, then runs the trainer.
 */
#include "dbg_mess.h"
#include "result_guard.h"
#include "vadfit.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("vadfit-multiwav-withmix-withnorm-lapel-withpzm-simple", 999);
  GuardResults();
  return VadFitMain(argc, argv);
}
