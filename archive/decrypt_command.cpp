#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "archive/archive_format.h"
#include "archive/cipher.h"
#include "archive/commands.h"
#include "archive/data_pass.h"
#include "archive/masked_input.h"
#include "console/cp437.h"
#include "console/dos_file.h"
#include "console/keys.h"
#include "console/line_console.h"
#include "console/terminal.h"

namespace {

char gPassword[kMaxPassword + 1];
DosNewFile gOutputFile;

[[noreturn]] void fail(const char* message) {
  explicit_bzero(gPassword, sizeof gPassword);
  keysForgetTaken();
  conWrite(message);
  vrnExit(kExitFailed);
}

[[noreturn]] void failOnFile(const char* what, const char* name, int err) {
  explicit_bzero(gPassword, sizeof gPassword);
  conPrintf(what, name, strerror(err));
  vrnExit(kExitFailed);
}

}  // namespace

// Opens an archive and reads and validates its header; ends the run when it is not
// a sound archive. Shared by the decrypt and info commands; a negative length is the
// decrypt command's to refuse, the info command lists it as stored.
int openValidArchive(const char* archivePath, const char* inputName, ArchiveHeader* header) {
  int fd = dosOpenRead(archivePath);
  if (fd < 0) failOnFile("Cannot open file %s: %s\n", inputName, errno);
  int regular = dosIsRegularFile(fd);
  if (regular < 0) failOnFile("Cannot open file %s: %s\n", inputName, errno);
  if (regular == 0) {
    dosClose(fd);
    conPrintf("File %s is not a regular file !\n", inputName);
    vrnExit(kExitFailed);
  }
  if (readArchiveHeader(fd, header) != 0) failOnFile("Read error on file %s: %s\n", inputName, errno);
  switch (validateArchiveHeader(header)) {
    case ARCHIVE_OK:
    case ARCHIVE_LENGTH_BAD: return fd;
    case ARCHIVE_NOT_ARCHIVE:
      dosClose(fd);
      conPrintf("File %s is not Varkelon archive.\n", inputName);
      vrnExit(kExitFailed);
    case ARCHIVE_HEADER_BAD: break;
  }
  dosClose(fd);
  conWrite("Archive header corrupted !\n");
  vrnExit(kExitFailed);
}

void decryptArchive(const char* archivePath, const char* inputName) {
  ArchiveHeader header;
  int archive = openValidArchive(archivePath, inputName, &header);
  if (header.dataLength < 0) {
    dosClose(archive);
    conPrintf("Archive data length %ld is negative !\n", long(header.dataLength));
    vrnExit(kExitFailed);
  }

  int64_t actual = fileLength(archive);
  int64_t expected = kArchiveHeaderSize + int64_t(header.dataLength);
  if (actual < 0) failOnFile("Read error on file %s: %s\n", inputName, errno);
  // Raw before a question shows: a key typed from then on answers it.
  if (actual != expected) termEnterRaw();
  if (actual > expected) {
    conPrintf("Archive size is %ld bytes. Should be %ld bytes.", long(actual), long(expected));
    conWrite("\nRemove additional data (Y/N) ?\n");
    conShowCursor();
    if (askYes()) {
      // The restore reads only the stored length, so it goes on even where the cut fails.
      int rw = dosOpenReadWrite(archivePath);
      if (rw < 0 || dosTruncate(rw, expected) != 0)
        conPrintf("\nCannot remove additional data from %s: %s\n", inputName, strerror(errno));
      if (rw >= 0) dosClose(rw);
    }
    conHideCursor();
    conWrite("\n");
  } else if (actual < expected) {
    conPrintf("Archive size is %ld bytes. Should be %ld bytes.", long(actual), long(expected));
    conWrite("\nDo you want to continue (Y/N) ?\n");
    conShowCursor();
    if (!askYes()) {
      dosClose(archive);
      vrnExit(kExitFailed);
    }
    conHideCursor();
    conWrite("\n");
  }

  conPrintf("Processing archive %s.\n", inputName);
  char stored[13];
  storedNameText(&header, stored);
  char name[13];
  if (safeRestoreName(stored, name, sizeof name) != 0) fail("\nArchive holds no usable file name !\n");
  // A code page 437 name; on disk it is written in UTF-8.
  char file[3 * 12 + 1];
  nameToUtf8(name, file, sizeof file);
  if (dosExists(file)) {
    dosClose(archive);
    conPrintf("\nFile %s already exist !\n", name);
    vrnExit(kExitFailed);
  }

  conWrite("\nEnter password: ");
  memset(gPassword, 0, sizeof gPassword);
  conShowCursor();
  if (readMaskedLine(conWhereX(), conWhereY(), kMaxPassword, gPassword) != 0) fail("\n\nProgram aborted !\n");
  conHideCursor();
  termRestore();
  if (gPassword[0] == 0) fail("\n\nNo password given !\n");

  uint32_t keyWords[6];
  deriveKeyWords(gPassword, keyWords);
  explicit_bzero(gPassword, sizeof gPassword);
  keysForgetTaken();
  CipherState state;
  initCipher(&state, keyWords, recoverSalt(&header));
  explicit_bzero(keyWords, sizeof keyWords);

  conWrite("\n\nDecrypting: ");
  ProgressSpot spot = {conWhereX(), conWhereY()};
  conWrite("0 %");

  // Plaintext: owner-only, readable by nobody else until its owner widens it.
  int output = createOutputFile(file, true, &gOutputFile);
  if (output < 0) failOnFile("\n\nCannot create file %s: %s\n", name, errno);
  if (dosSeek(archive, kArchiveHeaderSize, SEEK_SET) != kArchiveHeaderSize)
    failOnFile("\n\nRead error on file %s: %s\n", inputName, errno);

  // What the archive held when it was measured, so that one cut meanwhile is told from
  // one that was short from the start.
  DataPassResult r =
      runDataPass(DATA_DECRYPT, archive, output, &state, header.dataLength, &spot, actual - kArchiveHeaderSize);
  if (r == DATA_PASS_READ_FAILED) failOnFile("\n\nRead error on file %s: %s\n", inputName, errno);
  if (r == DATA_PASS_INPUT_CHANGED) {
    discardOutputFile(&gOutputFile);
    conPrintf("\n\nRead error on file %s: file changed while it was read\n", inputName);
    vrnExit(kExitFailed);
  }
  if (r == DATA_PASS_WRITE_FAILED) failOnFile("\n\nWrite error on file %s: %s\n", name, errno);

  dosSetFileTime(output, header.dateStamp, header.timeStamp);
  dosSetAttributesFd(output, header.attributes);
  unsigned mode = dosFileMode(output);
  dosClose(archive);

  bool keyOk = state.keySum == header.keySum;
  bool dataOk = state.plainSum == header.plainSum;
  explicit_bzero(&state, sizeof state);
  // A wrong password's output never gets a name; damaged data keeps its file.
  if (keyOk && linkOutputFile(&gOutputFile) != 0) {
    if (errno == EEXIST) {
      conPrintf("\n\nFile %s already exist !\n", name);
      vrnExit(kExitFailed);
    }
    failOnFile("\n\nCannot create file %s: %s\n", name, errno);
  }
  // A file system that stamps a renamed file anew (FAT through FUSE) gets the stored
  // time once more, so that it is the one left on the file.
  if (keyOk) dosSetFileTime(output, header.dateStamp, header.timeStamp);
  if (!keyOk) {
    discardOutputFile(&gOutputFile);
  } else if (dosClose(output) != 0) {
    int err = errno;
    dosDelete(file);
    failOnFile("\n\nWrite error on file %s: %s\n", name, err);
  }

  conGotoXY(spot.x, spot.y);
  conWrite("100 %");
  if (keyOk && gOutputFile.modeRefused) {
    conPrintf("\n\nWarning: the file system cannot set the mode of %s; it keeps mode %03o.", name, mode);
  }

  if (!keyOk) {
    conWrite("\n\nCRC error ! Incorrect password !\n");
    vrnExit(kExitFailed);
  }
  if (!dataOk) {
    conWrite("\n\nCRC error ! Archive corrupted !\n");
    vrnExit(kExitFailed);
  }
  conWrite("\n\nDone.");
}
