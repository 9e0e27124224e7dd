#include "ovlfit.h"

int main(int argc, char** argv) { return OvlFitMain(argc, argv); }
