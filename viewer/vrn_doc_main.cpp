#include "console/std_streams.h"
#include "console/terminal.h"
#include "viewer/startup.h"

int main() {
  ensureStandardStreams(STREAMS_KEYS_FROM_TERMINAL);
  termInstallHandlers();
  return viewerMain();
}
