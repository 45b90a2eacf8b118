#include "viewer/commands/search.h"

// Not built yet: the keys do nothing.
void runSearch(bool newSearch) { (void)newSearch; }
