// The standard descriptors on Windows: each one open and in binary mode (bytes as
// they are, as on Linux). The arguments come in UTF-8 by the programs' manifest.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "platform/std_streams.h"

namespace {

bool isOpen(int fd) { return _get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2; }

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
  return result;
}
