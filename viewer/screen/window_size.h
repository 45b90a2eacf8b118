// A terminal made smaller than 80 x 20 while the viewer runs: one centred line asks
// for a larger window over the saved screen, and only Esc is taken, which leaves the
// viewer. Large enough again, the screen comes back, laid out for the rows there are.
// Records: reads gViewer.screenRows; the screen itself.
#pragma once
#include <cstdint>

// The viewer's one wait for a key (mouse: mouse reports too): the screen is sent first;
// a resume or resize while it waits is answered here, once the key loop runs
// (startFittingWindow): fitWindow for the terminal's size, then the full repaint.
// KEY_NONE when the page was laid out anew meanwhile: the command that waited ends as
// after Esc and restores nothing it saved.
uint16_t waitForKey(bool mouse);
// From here on a resize lays the screen out (before it, it is only repainted).
void startFittingWindow(void);
// The screen for a terminal of cols x rows; true when the page was laid out anew.
bool fitWindow(int cols, int rows);
// fitWindow for the terminal's size now.
bool fitWindowToTerminal(void);
// True while the window is below the minimum.
bool windowTooSmall(void);
// The key filter: every key while the window is large enough; below the minimum only
// Esc, which also asks the key loop to leave (leaveRequested) once the command that
// waited for it has returned.
bool takeKeyForWindow(uint16_t key);
bool leaveRequested(void);
// A fresh start: the window taken as large enough.
void resetWindowState(void);
