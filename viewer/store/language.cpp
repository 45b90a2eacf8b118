// The viewer's interface texts: checked and decoded once at start-up.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/line_console.h"
#include "console/seal.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/store/document.h"

LanguageTable gLanguage;

namespace {

[[noreturn]] void fatal(int fd, const char* message) {
  if (fd >= 0) close(fd);
  conShowCursor();
  conWrite(message);
  conFlush();
  exit(1);
}

}  // namespace

void loadLanguageData(void) {
  int fd = open(gViewer.exePath, O_RDONLY | O_CLOEXEC);
  struct stat st;
  int64_t blockAt = int64_t(gSealRecord.documentOffset) + kDocHeaderSize;
  if (fd < 0 || fstat(fd, &st) != 0 || int64_t(st.st_size) < blockAt) fatal(fd, "\nDocument not found !\n");

  // Bytes the file does not hold read as zero and fail the check below.
  uint8_t block[kLanguageBlockSize];
  memset(block, 0, sizeof block);
  size_t done = 0;
  while (done < sizeof block) {
    ssize_t n = pread(fd, block + done, sizeof block - done, off_t(blockAt + int64_t(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  if (checkLanguageBlock(block) != 0) fatal(fd, "\nLanguage data corrupted !\n");
  close(fd);
  decodeLanguageEntries(block, &gLanguage);
}
