// A print job's failure as both printer back ends report it.
#pragma once
#include "console/printer.h"

// Marks the job failed with "LPTn: what" as its message (the first failure stays):
// code page 437, a child's or the system's control bytes as blanks.
void printerFail(PrinterJob* job, const char* what);
