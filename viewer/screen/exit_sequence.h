// The way out of the viewer: the banner, the exit note, the terminal given back.
// Records: reads gDocument's header (flags, exitNote) and gLanguage.
#pragma once
#include <cstddef>

#include "platform/version.h"

// The banner shows the release year in two digits.
inline constexpr int kViewerReleaseDay = kReleaseDay;
inline constexpr int kViewerReleaseMonth = kReleaseMonth;
inline constexpr int kViewerReleaseYear = kReleaseYear % 100;

// The banner line left behind at exit.
void formatExitBanner(char* out, size_t cap);
// Leaves the full screen with the banner (and the exit note) on the terminal.
void exitViewer(void);
