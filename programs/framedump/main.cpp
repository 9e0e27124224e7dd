#include "dbg_mess.h"
#include "framedump.h"

int main(int argc, char** argv) {
  DbgFatalOnNoMemory("framedump", 999);
  return FrameDumpMain(argc, argv);
}
