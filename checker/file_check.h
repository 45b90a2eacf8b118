// The checker's sum of one file: read in 60000-byte blocks through the one buffer
// that the checker allocates at start.
#pragma once
#include <cstdint>

inline constexpr int kCheckBufferSize = 60001;

struct CheckerState {
  uint8_t* buffer;     // kCheckBufferSize bytes
  char ownPath[4096];  // the checker's own file under its standard name
  int32_t storedSum;   // the checker's expected sum, from its own last 4 bytes
};

// The file's sum, or 0 when it cannot be opened. For path equal to ownPath (exact
// text), the last 4 bytes are left out and read into storedSum.
int32_t computeFileSum(CheckerState* st, const char* path);

// The checker's own file name, in its own directory.
inline constexpr char kOwnFileName[] = "VRN_AUTH.EXE";

// ownPath for a program whose real file is programPath: its directory with the name
// VRN_AUTH.EXE. 0, or -1 when the result does not fit.
int buildOwnPath(const char* programPath, char* out, unsigned cap);
