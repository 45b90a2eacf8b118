// --version and --help, answered alike by every program of the package before it does
// anything else: no self-check, no rename, no banner, nothing read or written.
#pragma once

struct ProgramInfo {
  const char* name;     // as the package names the file: "VRN.EXE"
  const char* version;  // the program's own version: VRN_VERSION_TEXT
  const char* usage;    // the usage lines, each ending in a line feed
  const char* summary;  // one line on what it does, or nullptr
  // For a program that takes no arguments: the line that says so (nullptr: it takes them).
  const char* noArguments;
};

// When argv[1] is --version or --help: the answer on standard output, and the exit
// status (0, or 1 when it could not be written). Any other argument to a program that
// takes none: its noArguments line on standard error, status 2. Otherwise -1, and the
// program goes on as it always has.
int answerInfoOption(int argc, char** argv, const ProgramInfo* info);
