// The way out of the viewer: the banner, the exit note, the terminal given back.
#pragma once
#include <cstddef>

inline constexpr int kViewerVersionMajor = 2;
inline constexpr int kViewerVersionMinor = 2;
inline constexpr int kViewerReleaseDay = 15;
inline constexpr int kViewerReleaseMonth = 2;
inline constexpr int kViewerReleaseYear = 99;

// The banner line left behind at exit.
void formatExitBanner(char* out, size_t cap);
// Leaves the full screen with the banner (and the exit note) on the terminal.
void exitViewer(void);
