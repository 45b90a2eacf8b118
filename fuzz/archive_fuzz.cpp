// Hostile archives and key bytes: the header reader and its checks, the name and
// time handling of a header that passes them, a short data pass over what follows,
// and the key decoder.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "archive/archive_format.h"
#include "archive/cipher.h"
#include "archive/commands.h"
#include "archive/data_pass.h"
#include "platform/dos_file.h"
#include "platform/keys.h"

namespace {

int memoryFile(const uint8_t* data, size_t size) {
  int fd = memfd_create("archive", 0);
  if (fd < 0) __builtin_trap();
  if (size && write(fd, data, size) != ssize_t(size)) __builtin_trap();
  lseek(fd, 0, SEEK_SET);
  return fd;
}

void checkArchive(const uint8_t* data, size_t size) {
  ArchiveHeader fromMemory;
  decodeArchiveHeader(data, size, &fromMemory);

  int fd = memoryFile(data, size);
  ArchiveHeader fromFile;
  if (readArchiveHeader(fd, &fromFile) != 0) __builtin_trap();
  if (memcmp(&fromMemory, &fromFile, sizeof fromFile) != 0) __builtin_trap();

  ArchiveVerdict verdict = validateArchiveHeader(&fromFile);
  if (verdict == ARCHIVE_OK) {
    if (fromFile.dataLength < 0) __builtin_trap();
    char stored[13];
    storedNameText(&fromFile, stored);
    if (stored[12] != 0) __builtin_trap();
    char name[13];
    if (safeRestoreName(stored, name, sizeof name) == 0) {
      if (!name[0] || strchr(name, '/') || strchr(name, '\\') || !strcmp(name, ".") || !strcmp(name, ".."))
        __builtin_trap();
    }
    int64_t when = dosToUnixTime(fromFile.dateStamp, fromFile.timeStamp);
    uint16_t d, t;
    unixToDosTime(when, &d, &t);
    char attributes[6];
    attributeText(fromFile.attributes, attributes);

    // Decrypt what the archive holds, when that is small, into nowhere.
    if (fromFile.dataLength <= 256 * 1024) {
      uint32_t keyWords[6];
      deriveKeyWords("fuzz", keyWords);
      CipherState state;
      initCipher(&state, keyWords, recoverSalt(&fromFile));
      int sink = open("/dev/null", O_WRONLY);
      lseek(fd, 44, SEEK_SET);
      if (runDataPass(DATA_DECRYPT, fd, sink, &state, fromFile.dataLength, nullptr) != DATA_PASS_OK) __builtin_trap();
      close(sink);
    }
  }
  close(fd);
}

void checkKeys(const uint8_t* data, size_t size) {
  for (int mode = 0; mode < 4; mode++) {
    bool final = mode & 1, alt = mode & 2;
    size_t i = 0;
    while (i < size) {
      uint16_t code;
      int len = int(size - i > 64 ? 64 : size - i);
      int used = decodeKey(data + i, len, final, alt, &code);
      if (used < 0 || used > len) __builtin_trap();
      if (used == 0) {
        if (final) __builtin_trap();  // with no more bytes to come every prefix decodes
        used = decodeKey(data + i, len, true, alt, &code);
        if (used <= 0 || used > len) __builtin_trap();
      }
      i += size_t(used);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses: archive bytes or key bytes.
  if (data[0] & 1) checkKeys(data + 1, size - 1);
  else checkArchive(data + 1, size - 1);
  return 0;
}
