// A terminal made smaller than 80 x 20 while the viewer runs: one centred line asks
// for a larger window over the saved screen, and only Esc is taken, which leaves the
// viewer. Large enough again, the screen comes back, laid out for the rows there are.
// Records: reads gViewer.screenRows; the screen itself.
#pragma once
#include <cstdint>

// The resize hook: fitWindow for the terminal's size now. A change of the row count
// lays the page and bars out again and ends the key wait then under way with KEY_NONE:
// the command that waited ends as after Esc and restores nothing it saved.
void onTerminalResize(void);
// The screen for a terminal of cols x rows (the hook's work, callable on its own).
void fitWindow(int cols, int rows);
// True while the window is below the minimum.
bool windowTooSmall(void);
// The key filter: every key while the window is large enough; below the minimum only
// Esc, which also asks the key loop to leave (leaveRequested) once the command that
// waited for it has returned.
bool takeKeyForWindow(uint16_t key);
bool leaveRequested(void);
// A fresh start: the window taken as large enough.
void resetWindowState(void);
