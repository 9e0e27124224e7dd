#include "segconv.h"

int main(int argc, char** argv) { return SegConvMain(argc, argv); }
