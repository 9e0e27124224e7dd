#include "refalign.h"

int main(int argc, char** argv) { return RefAlignMain(argc, argv); }
