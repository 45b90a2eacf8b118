// Colour keys, the switch between 25 and 43/50 rows, and the way out of the viewer.
#pragma once
#include <cstddef>

inline constexpr int kViewerVersionMajor = 2;
inline constexpr int kViewerVersionMinor = 2;
inline constexpr int kViewerReleaseDay = 15;
inline constexpr int kViewerReleaseMonth = 2;
inline constexpr int kViewerReleaseYear = 99;

void nextTextColor(void);
void previousTextColor(void);
void nextBackColor(void);
void previousBackColor(void);
void restoreDocumentColors(void);
// Clears, changes the row count, measures the text again, draws bars and page.
void switchScreenMode(void);
// The same for the current mode, when the terminal has shrunk under the page.
void refitScreenMode(void);

// The banner line left behind at exit.
void formatExitBanner(char* out, size_t cap);
// Leaves the full screen with the banner (and the exit note) on the terminal.
void exitViewer(void);
