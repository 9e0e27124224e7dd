#include "netcheck.h"

int main(int argc, char** argv) { return NetCheckMain(argc, argv); }
