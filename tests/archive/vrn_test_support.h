// Running the sealed VRN.EXE as a user would: in a scratch directory, with keys from
// a pipe or typed into a pseudo-terminal.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/process.h"

std::string randomBytes(size_t n, uint32_t seed);
std::string distProgram(void);  // build/dist/VRN.EXE

struct RunOptions {
  std::string cwd;
  std::string input;        // the keys, through a pipe
  std::string lang = "C";   // LC_ALL of the program
  std::string program;      // default: the sealed VRN.EXE
  long fileSizeLimit = 0;   // RLIMIT_FSIZE, with SIGXFSZ ignored
  bool removeCwd = false;   // the working directory vanishes before the start
  std::vector<int> closed;  // standard descriptors closed at the start (<&-, >&-)
  bool oneThread = false;   // VRN_ONE_THREAD=1: the writes in line, not in a second thread
};

// A run that has not ended after 20 seconds is killed (status -1, signal SIGKILL).
RunResult runVrn(const std::vector<std::string>& args, const RunOptions& options);

// VRN.EXE (or program) on a pseudo-terminal of 80 x 25; closeStdin: started with <&-.
PtySession startOnPty(const std::vector<std::string>& args, const std::string& cwd, const std::string& lang = "C.UTF-8",
                      const std::string& program = "", bool closeStdin = false);

// An archive built here from the format and the plain cipher, with every field as
// given (also ones the tool would never write); `dataLength` overrides the length
// field when not -1.
struct CraftedArchive {
  std::string storedName = "DATA.TXT";
  uint16_t dateStamp = (19 << 9) | (2 << 5) | 15;    // 15.02.1999
  uint16_t timeStamp = (13 << 11) | (45 << 5) | 29;  // 13:45:58
  uint16_t attributes = 0x20;
  std::string data;
  std::string password = "secret";
  uint32_t salt = 0x12345678;
  int64_t dataLength = -1;
};
std::string craftArchive(const CraftedArchive& a);

// The transcript lines every run starts with.
std::string bannerText(void);
// The password's echo in the C locale the runs have: '*' a character, since the locale
// has no form for the mask 0xFE.
inline std::string masks(size_t n) { return std::string(n, '*'); }

// The progress updates of a data pass as redirected output shows them, after "0 %":
// one "\r<verb>: N %" for each of the first `blocks` full blocks (all when -1) whose
// figure differs from the one before; start is where the input was read from (44 when
// decrypting).
std::string progressText(const char* verb, int32_t length, int64_t start, int blocks = -1);
