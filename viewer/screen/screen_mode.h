// The switch between 25 and 43/50 rows.
#pragma once

// Clears, changes the row count, measures the text again, draws bars and page.
void switchScreenMode(void);
// The same for the current mode, when the terminal has shrunk under the page.
void refitScreenMode(void);
