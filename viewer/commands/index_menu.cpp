#include "viewer/commands/index_menu.h"

// Not built yet: the key does nothing.
void showIndexMenu(void) {}
