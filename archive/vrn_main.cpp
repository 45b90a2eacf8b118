// VRN, the archive tool.
#include "archive/driver.h"
#include "console/std_streams.h"

int main(int argc, char** argv) {
  ensureStandardStreams(STREAMS_KEYS_AS_GIVEN);
  return runVrn(argc, argv);
}
