// The viewer's interface texts: checked and decoded once at start-up.
#include "viewer/store/language.h"

#include <unistd.h>

#include <cstring>

#include "platform/dos_file.h"
#include "viewer/store/doc_reader.h"

LanguageTable gLanguage;

int loadLanguageData(void) {
  int fd = dosOpenRead(gDocument.path);
  int64_t blockAt = documentLayout(&gDocument.header, gDocument.documentOffset).language;
  if (fd < 0 || fileLength(fd) < blockAt) {
    if (fd >= 0) dosClose(fd);
    return LANGUAGE_NO_DOCUMENT;
  }

  // Bytes the file does not hold read as zero and fail the check below.
  uint8_t block[kLanguageBlockSize];
  memset(block, 0, sizeof block);
  if (dosSeek(fd, blockAt, SEEK_SET) == blockAt) dosRead(fd, block, sizeof block);
  dosClose(fd);
  if (checkLanguageBlock(block) != 0) return LANGUAGE_CORRUPTED;
  decodeLanguageEntries(block, &gLanguage);
  return LANGUAGE_LOADED;
}

const char* languageVerdictMessage(int verdict) {
  switch (verdict) {
    case LANGUAGE_LOADED: return "";
    case LANGUAGE_NO_DOCUMENT: return "\nDocument not found !\n";
    default: return "\nLanguage data corrupted !\n";
  }
}
