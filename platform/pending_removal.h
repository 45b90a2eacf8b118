// The file a fatal exit must remove (termSetPendingRemoval in terminal.h sets it), as
// both back ends' exit and signal paths take it.
#pragma once

// The pending file's path, taken once: later calls give nullptr until it is set again.
// *fd is its descriptor, to be closed before the removal (-1: none). Async-signal-safe.
const char* takePendingRemoval(int* fd);
