#include "tagfill.h"

int main(int argc, char** argv) { return TagFillMain(argc, argv); }
