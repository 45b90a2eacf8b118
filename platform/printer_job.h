// What both printer back ends share of a print job: its failure message and the
// buffering of its bytes.
#pragma once
#include "platform/printer.h"

// A job for the port with nothing open, sent or failed yet; both back ends start here.
void printerJobStart(PrinterJob* job, int port);

// Marks the job failed with "LPTn: what" as its message (the first failure stays):
// code page 437, a child's or the system's control bytes as blanks.
void printerFail(PrinterJob* job, const char* what);

// Writes the buffered bytes out and empties the buffer; a failed job's bytes are
// dropped. Each back end has its own.
void printerFlush(PrinterJob* job);
