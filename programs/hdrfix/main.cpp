#include "hdrfix.h"

int main(int argc, char** argv) { return HdrFixMain(argc, argv); }
