// VRN, the archive tool.
#include "archive/driver.h"

int main(int argc, char** argv) { return runVrn(argc, argv); }
