// What a test needs from the machine. On a developer's machine a missing tool (tmux, a
// pseudo-terminal, the print spooler) skips the test with its reason; in CI (CI=true)
// the same test fails, so that a green run never hides a test that did not run.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

inline bool vrnRunningInCi(void) {
  const char* ci = getenv("CI");
  return ci && (strcmp(ci, "true") == 0 || strcmp(ci, "1") == 0);
}

// Use at the top of a test or of its SetUp: returns from it when `available` is false.
#define VRN_REQUIRE(available, reason)                                     \
  do {                                                                     \
    if (!(available)) {                                                    \
      if (vrnRunningInCi()) GTEST_FAIL() << (reason) << " (needed in CI)"; \
      GTEST_SKIP() << (reason);                                            \
    }                                                                      \
  } while (0)

// The sanitizers reserve their shadow memory up front, so a resource limit on the heap
// stops such a program before it starts.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kVrnSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kVrnSanitized = true;
#else
inline constexpr bool kVrnSanitized = false;
#endif
#else
inline constexpr bool kVrnSanitized = false;
#endif
