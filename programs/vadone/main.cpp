#include "vadone.h"

int main(int argc, char** argv) { return VadOneMain(argc, argv); }
