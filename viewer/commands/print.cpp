#include "viewer/commands/print.h"

// Not built yet: the keys do nothing.
void printDocument(bool pageRange) { (void)pageRange; }
