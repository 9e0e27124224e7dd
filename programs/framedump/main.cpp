#include "framedump.h"

int main(int argc, char** argv) { return FrameDumpMain(argc, argv); }
