// The viewer's interface texts: checked and decoded once at start-up.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "console/dos_file.h"
#include "console/line_console.h"
#include "console/seal.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/store/document.h"

LanguageTable gLanguage;

namespace {

[[noreturn]] void fatal(int fd, const char* message) {
  if (fd >= 0) dosClose(fd);
  conShowCursor();
  conWrite(message);
  conFlush();
  exit(1);
}

}  // namespace

void loadLanguageData(void) {
  int fd = dosOpenRead(gViewer.exePath);
  int64_t blockAt = int64_t(gSealRecord.documentOffset) + kDocHeaderSize;
  if (fd < 0 || fileLength(fd) < blockAt) fatal(fd, "\nDocument not found !\n");

  // Bytes the file does not hold read as zero and fail the check below.
  uint8_t block[kLanguageBlockSize];
  memset(block, 0, sizeof block);
  if (dosSeek(fd, blockAt, SEEK_SET) == blockAt) dosRead(fd, block, sizeof block);
  if (checkLanguageBlock(block) != 0) fatal(fd, "\nLanguage data corrupted !\n");
  dosClose(fd);
  decodeLanguageEntries(block, &gLanguage);
}
