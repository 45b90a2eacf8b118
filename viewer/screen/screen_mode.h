// The switch between 25 and 43/50 rows.
// Records: reads gViewer; writes screenRows, tallMode, topOffset,
// topLine, savedTop and the measurements of fillFirstWindow.
#pragma once

// Clears, changes the row count, measures the text again, draws bars and page.
void switchScreenMode(void);
// The page laid out for the window's rows (at most 50), as at start: the normal mode,
// so the next switch goes to the tall one.
void fitScreenToWindow(int rows);
