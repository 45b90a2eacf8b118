// The banners' version and date as the generated version header gives them, so that a
// new version or release date fails no test; the layout around them is the tests' own.
#pragma once
#include <cstdio>
#include <string>

#include "platform/version.h"

namespace vrn_test {

// The viewer's exit banner: its own version, the date with a two-digit year.
inline std::string viewerBanner(void) {
  char text[96];
  snprintf(text, sizeof text, "Brevio %s (%.2d.%.2d.%.2d) - Varkelon Project", VRN_VIEWER_VERSION_TEXT, kReleaseDay,
           kReleaseMonth, kReleaseYear % 100);
  return text;
}

// Its first words, which a test waits for.
inline std::string viewerBannerStart(void) { return std::string("Brevio ") + VRN_VIEWER_VERSION_TEXT; }

}  // namespace vrn_test
