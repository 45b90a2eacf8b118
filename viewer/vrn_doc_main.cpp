#include "console/std_streams.h"
#include "viewer/startup.h"

int main() {
  ensureStandardStreams(STREAMS_KEYS_FROM_TERMINAL);
  return viewerMain();
}
