// Placeholder terminal back end: refuses to open until the real renderer lands.
#include "console/screen_backend.h"

int terminalBackendOpen(int*) { return -1; }
void terminalBackendClose(void) {}
void terminalBackendFlush(const uint8_t*, int, int, int, bool, bool) {}
int terminalBackendRowsFor(int wanted) { return wanted; }
void terminalBackendBeep(void) {}
void terminalBackendLoadFont(const uint8_t*) {}
void terminalBackendRestoreFont(void) {}
