// F1: the help screen.
#pragma once

// Draws the help, waits for one key and restores the screen; the loop does not redraw.
void showHelpScreen(void);
// The help's frame, title, key rows and footer, drawn over whatever the screen shows.
void drawHelpScreen(void);
// Top row of the help's frame on a screen of screenRows rows.
int helpTopRow(int screenRows);
