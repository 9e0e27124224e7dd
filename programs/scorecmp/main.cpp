#include "scorecmp.h"

int main(int argc, char** argv) { return ScoreCmpMain(argc, argv); }
