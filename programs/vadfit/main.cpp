#include "vadfit.h"

int main(int argc, char** argv) { return VadFitMain(argc, argv); }
