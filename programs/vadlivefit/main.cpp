#include "vadlivefit.h"

int main(int argc, char** argv) { return VadLiveFitMain(argc, argv); }
