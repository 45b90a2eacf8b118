// The standard descriptors on Windows: each one open and in binary mode (bytes as
// they are, as on Linux), and the program's arguments in UTF-8.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>
#include <cstring>

#include "console/std_streams.h"
#include "console/windows/wide.h"

namespace {

bool isOpen(int fd) { return _get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2; }

// main() is given the arguments in the ANSI code page, which cannot hold every name:
// the same arguments, from the wide command line, in UTF-8 (the programs' one text
// form) take their place in the array main holds.
void argumentsAsUtf8(void) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return;
  if (count == __argc) {
    for (int i = 0; i < count; i++) {
      int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
      char* text = n > 0 ? static_cast<char*>(malloc(size_t(n))) : nullptr;
      if (text && WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text, n, nullptr, nullptr) == n) __argv[i] = text;
      else free(text);
    }
  }
  LocalFree(wide);
}

}  // namespace

int ensureStandardStreams(StdStreamsKeys keys) {
  int result = 0;
  for (int fd = 0; fd <= 2; fd++) {
    if (isOpen(fd)) continue;
    const char* path = "NUL";
    if (fd == 0 && keys == STREAMS_KEYS_FROM_TERMINAL && isOpen(1) && _isatty(1)) path = "CONIN$";
    int got = _open(path, _O_RDWR | _O_BINARY);
    if (got >= 0 && got != fd) {
      _dup2(got, fd);
      _close(got);
    }
    if (!isOpen(fd)) result = -1;
  }
  for (int fd = 0; fd <= 2; fd++) _setmode(fd, _O_BINARY);
  argumentsAsUtf8();
  return result;
}
