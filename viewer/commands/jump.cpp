#include "viewer/commands/jump.h"

// Not built yet: the key does nothing.
void jumpToPage(void) {}
