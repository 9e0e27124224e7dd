#include "vadlive.h"

int main(int argc, char** argv) { return VadLiveMain(argc, argv); }
