// The registered restorers as both back ends' exit and signal paths walk them
// (termAddRestorer and termRemoveRestorer in terminal.h fill the list).
#pragma once

// Runs every registered restorer, the newest first. Async-signal-safe.
void runRegisteredRestorers(void);
