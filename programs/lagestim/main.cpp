#include "lagestim.h"

int main(int argc, char** argv) { return LagEstimMain(argc, argv); }
