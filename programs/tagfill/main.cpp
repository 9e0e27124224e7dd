#include "dbg_mess.h"
#include "tagfill.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("tagfill", 999);
  return TagFillMain(argc, argv);
}
