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
char gRepeat[kMaxPassword + 1];
DosNewFile gArchiveFile;

void wipePasswords(void) {
  explicit_bzero(gPassword, sizeof gPassword);
  explicit_bzero(gRepeat, sizeof gRepeat);
  keysForgetTaken();
}

[[noreturn]] void fail(const char* message) {
  wipePasswords();
  conWrite(message);
  vrnExit(kExitFailed);
}

// Reads one password after its prompt; Esc ends the run.
void askPassword(const char* prompt, char* buffer) {
  conWrite(prompt);
  conShowCursor();
  if (readMaskedLine(conWhereX(), conWhereY(), kMaxPassword, buffer) != 0) fail("\n\nProgram aborted !\n");
  conHideCursor();
}

[[noreturn]] void failOnFile(const char* what, const char* name, int err) {
  wipePasswords();
  conPrintf(what, name, strerror(err));
  vrnExit(kExitFailed);
}

}  // namespace

void encryptFile(const char* inputPath, const char* inputName, const char* archiveName) {
  conPrintf("Creating archive %s.\n", archiveName);
  // On disk the code page 437 name is written in UTF-8.
  char archiveFile[3 * 12 + 1];
  nameToUtf8(archiveName, archiveFile, sizeof archiveFile);
  if (dosExists(archiveFile)) {
    conPrintf("\nFile %s already exist !\n", archiveName);
    vrnExit(kExitFailed);
  }

  // The input is opened before the password is asked, so that a file that cannot be
  // stored is refused before anything is typed.
  int input = dosOpenRead(inputPath);
  if (input < 0) failOnFile("\nCannot open file %s: %s\n", inputName, errno);
  int regular = dosIsRegularFile(input);
  if (regular < 0) failOnFile("\nCannot open file %s: %s\n", inputName, errno);
  if (regular == 0) {
    conPrintf("\nFile %s is not a regular file !\n", inputName);
    vrnExit(kExitFailed);
  }
  if (fileLength(input) > INT32_MAX) {
    conPrintf("\nFile %s is too large: an archive holds at most %ld bytes !\n", inputName, long(INT32_MAX));
    vrnExit(kExitFailed);
  }

  memset(gPassword, 0, sizeof gPassword);
  memset(gRepeat, 0, sizeof gRepeat);
  askPassword("\nEnter password: ", gPassword);
  if (gPassword[0] == 0) fail("\n\nNo password given !\n");
  askPassword("\nReenter password: ", gRepeat);
  termRestore();
  if (strcmp(gPassword, gRepeat) != 0) fail("\n\nPasswords do not match !\n");

  uint32_t salt = drawSalt();
  uint32_t keyWords[6];
  deriveKeyWords(gPassword, keyWords);
  wipePasswords();

  conWrite("\n\nEncrypting: ");
  ProgressSpot spot = {conWhereX(), conWhereY()};
  conWrite("0 %");

  int archive = createOutputFile(archiveFile, false, &gArchiveFile);
  if (archive < 0) failOnFile("\n\nCannot create file %s: %s\n", archiveName, errno);

  uint16_t date = 0, time = 0, attributes = 0x20;
  dosGetFileTime(input, &date, &time);
  dosGetAttributes(inputPath, &attributes);
  int64_t length = fileLength(input);
  if (length < 0) failOnFile("\n\nRead error on file %s: %s\n", inputName, errno);
  if (length > INT32_MAX) failOnFile("\n\nRead error on file %s: %s\n", inputName, EFBIG);

  ArchiveHeader header;
  fillArchiveHeader(&header, inputName, date, time, attributes, int32_t(length));
  uint8_t raw[kArchiveHeaderSize];
  encodeArchiveHeader(&header, raw);
  if (dosWrite(archive, raw, sizeof raw) != long(sizeof raw))
    failOnFile("\n\nWrite error on file %s: %s\n", archiveName, errno);

  CipherState state;
  initCipher(&state, keyWords, salt);
  explicit_bzero(keyWords, sizeof keyWords);

  DataPassResult r = runDataPass(DATA_ENCRYPT, input, archive, &state, header.dataLength, &spot);
  if (r == DATA_PASS_READ_FAILED) failOnFile("\n\nRead error on file %s: %s\n", inputName, errno);
  if (r == DATA_PASS_INPUT_CHANGED) {
    conPrintf("\n\nRead error on file %s: file changed while it was read\n", inputName);
    vrnExit(kExitFailed);
  }
  if (r == DATA_PASS_WRITE_FAILED) failOnFile("\n\nWrite error on file %s: %s\n", archiveName, errno);

  sealArchiveHeader(&header, state.plainSum, state.keySum, salt);
  explicit_bzero(&state, sizeof state);
  explicit_bzero(&salt, sizeof salt);
  uint8_t checks[16];
  encodeArchiveChecks(&header, checks);
  if (dosSeek(archive, kArchiveChecksOffset, SEEK_SET) != kArchiveChecksOffset ||
      dosWrite(archive, checks, sizeof checks) != long(sizeof checks))
    failOnFile("\n\nWrite error on file %s: %s\n", archiveName, errno);

  dosClose(input);
  // The archive gets its name only now that its check words are written.
  if (linkOutputFile(&gArchiveFile) != 0) {
    if (errno == EEXIST) {
      conPrintf("\n\nFile %s already exist !\n", archiveName);
      vrnExit(kExitFailed);
    }
    failOnFile("\n\nCannot create file %s: %s\n", archiveName, errno);
  }
  if (dosClose(archive) != 0) {
    int err = errno;
    dosDelete(archiveFile);
    failOnFile("\n\nWrite error on file %s: %s\n", archiveName, err);
  }

  conGotoXY(spot.x, spot.y);
  conWrite("100 %");
  conWrite("\n\nDone.");
}
