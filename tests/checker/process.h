// Running the shipped programs from tests: in a folder, with a pipe or a terminal.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct RunResult {
  int status;  // exit status, or -1 when the program did not exit normally
  std::string out;
};

// argv[0] is the program; stdin is /dev/null; stdout is collected (stderr too when
// withStderr, else discarded).
RunResult runIn(const std::string& cwd, const std::vector<std::string>& argv, bool withStderr = false);
// In a pseudo-terminal of 80 x 25 with TERM=xterm: keys are sent once the program has
// written something and gone quiet; everything it writes is collected.
RunResult runInTerminal(const std::string& cwd, const std::string& program, const std::string& keys);
// The same in a terminal of the given size and TERM.
RunResult runInTerminal(const std::string& cwd, const std::string& program, const std::string& keys,
                        int cols, int rows, const char* term);

// Reads a child's output from fd to its end, closes fd, and waits for the child.
RunResult collectFrom(int fd, pid_t pid);

std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& data);

// A fresh folder under /tmp, removed with everything in it.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};
