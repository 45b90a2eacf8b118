// F1: the help screen.
#pragma once

// Draws the help, waits for one key and restores the screen; the loop does not redraw.
void showHelpScreen(void);
