#include "viewer/commands/help.h"

// Not built yet: the key does nothing.
void showHelpScreen(void) {}
