#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "archive/archive_format.h"
#include "archive/cipher.h"
#include "archive/commands.h"
#include "archive/data_pass.h"
#include "archive/password_prompt.h"
#include "archive/salt.h"
#include "platform/cp437.h"
#include "platform/dos_file.h"
#include "platform/keys.h"
#include "platform/line_console.h"
#include "platform/output_file.h"
#include "platform/terminal.h"

namespace {

char gPassword[kMaxPassword + 1];
char gRepeat[kMaxPassword + 1];
DosNewFile gArchiveFile;

// Runs once the key words are derived and again when the run ends, which covers an abort or a
// mismatch at the prompts. explicit_bzero is needed because a compiler may drop a plain memset of
// memory that is not read again.
void wipePasswords(void) {
  explicit_bzero(gPassword, sizeof gPassword);
  explicit_bzero(gRepeat, sizeof gRepeat);
  keysForgetTaken();
}

// What the steps of one run hand on.
struct EncryptRun {
  const char* inputPath;
  const char* inputName;
  const char* archiveName;
  char archiveFile[3 * 12 + 1];  // archiveName on disk: the code page 437 name in UTF-8
  int input;
  int archive;  // open from its creation on
  ArchiveHeader header;
  ProgressSpot spot;
};

// The input is opened before the password is asked, so that a file that cannot be
// stored is refused before anything is typed.
Failure openInput(EncryptRun* r) {
  // An outfile's name Windows gives a meaning to would hang a stream on another file or
  // open a device, never make an archive.
  if (!hostFileNameUsable(r->archiveFile)) return failure(FAIL_CREATE, r->archiveName, EINVAL);
  if (dosExists(r->archiveFile)) return failure(FAIL_FILE_EXISTS, r->archiveName);
  r->input = dosOpenRead(r->inputPath);
  if (r->input < 0) return failure(FAIL_INPUT_OPEN, r->inputName, errno);
  int regular = dosIsRegularFile(r->input);
  if (regular < 0) return failure(FAIL_INPUT_OPEN, r->inputName, errno);
  if (regular == 0) return failure(FAIL_INPUT_NOT_FILE, r->inputName);
  if (fileLength(r->input) > INT32_MAX) return failure(FAIL_INPUT_TOO_LARGE, r->inputName, 0, INT32_MAX);
  return kNoFailure;
}

// The password, typed twice.
Failure takePasswords(void) {
  memset(gPassword, 0, sizeof gPassword);
  memset(gRepeat, 0, sizeof gRepeat);
  if (askPassword("\nEnter password: ", gPassword) != 0) return failure(FAIL_ABORTED);
  if (gPassword[0] == 0) return failure(FAIL_NO_PASSWORD);
  if (askPassword("\nReenter password: ", gRepeat) != 0) return failure(FAIL_ABORTED);
  termRestore();
  if (strcmp(gPassword, gRepeat) != 0) return failure(FAIL_PASSWORDS_DIFFER);
  return kNoFailure;
}

// The archive created unnamed, its header written with zero check words.
Failure createArchive(EncryptRun* r) {
  r->archive = createOutputFile(r->archiveFile, false, &gArchiveFile);
  if (r->archive < 0) return failure(FAIL_CREATE, r->archiveName, errno);
  // These stand in the header if the two calls below set nothing: zero stamps and the archive
  // attribute alone.
  uint16_t date = 0, time = 0, attributes = 0x20;
  dosGetFileTime(r->input, &date, &time);
  dosGetAttributes(r->inputPath, &attributes);
  // Measured again, since the file may have changed during the prompts. This length goes into the
  // header and sets how many bytes runDataPass handles.
  int64_t length = fileLength(r->input);
  if (length < 0) return failure(FAIL_READ, r->inputName, errno);
  if (length > INT32_MAX) return failure(FAIL_READ, r->inputName, EFBIG);
  fillArchiveHeader(&r->header, r->inputName, date, time, attributes, int32_t(length));
  uint8_t raw[kArchiveHeaderSize];
  encodeArchiveHeader(&r->header, raw);
  if (dosWrite(r->archive, raw, sizeof raw) != long(sizeof raw)) return failure(FAIL_WRITE, r->archiveName, errno);
  return kNoFailure;
}

// The data encrypted behind the header, then the check words written over their zeros.
Failure encryptData(EncryptRun* r, const uint32_t keyWords[6], uint32_t salt) {
  CipherState state;
  initCipher(&state, keyWords, salt);
  DataPassResult pass = runDataPass(DATA_ENCRYPT, r->input, r->archive, &state, r->header.dataLength, &r->spot);
  // errno is copied into the Failure, and the sums into the header, before the state is wiped and
  // later calls can change errno.
  Failure f = kNoFailure;
  if (pass == DATA_PASS_READ_FAILED) f = failure(FAIL_READ, r->inputName, errno);
  if (pass == DATA_PASS_INPUT_CHANGED) f = failure(FAIL_INPUT_CHANGED, r->inputName);
  if (pass == DATA_PASS_WRITE_FAILED) f = failure(FAIL_WRITE, r->archiveName, errno);
  if (!failed(f)) sealArchiveHeader(&r->header, state.plainSum, state.keySum, salt);
  explicit_bzero(&state, sizeof state);
  if (failed(f)) return f;
  uint8_t checks[16];
  encodeArchiveChecks(&r->header, checks);
  // Rewrites just the 16 check bytes; the rest of the header stays as createArchive wrote it.
  if (dosSeek(r->archive, kArchiveChecksOffset, SEEK_SET) != kArchiveChecksOffset ||
      dosWrite(r->archive, checks, sizeof checks) != long(sizeof checks))
    return failure(FAIL_WRITE, r->archiveName, errno);
  return kNoFailure;
}

// The archive gets its name only now that its check words are written.
Failure nameArchive(EncryptRun* r) {
  dosClose(r->input);
  r->input = -1;
  // On failure r->archive is still open, so encryptFile discards the unnamed file.
  if (linkOutputFile(&gArchiveFile) != 0)
    return failure(errno == EEXIST ? FAIL_OUTPUT_APPEARED : FAIL_CREATE, r->archiveName, errno);
  // The file has its name now, so clearing r->archive keeps encryptFile from discarding it.
  // Closing can still report a write error, and then the named file is deleted; errno is saved
  // first because dosDelete may change it.
  int archive = r->archive;
  r->archive = -1;
  if (dosClose(archive) != 0) {
    int err = errno;
    dosDelete(r->archiveFile);
    return failure(FAIL_WRITE, r->archiveName, err);
  }
  return kNoFailure;
}

Failure encryptSteps(EncryptRun* r) {
  if (Failure f = openInput(r); failed(f)) return f;
  if (Failure f = takePasswords(); failed(f)) return f;

  uint32_t salt = drawSalt();
  uint32_t keyWords[6];
  deriveKeyWords(gPassword, keyWords);
  wipePasswords();

  conWrite("\n\nEncrypting: ");
  r->spot = {conWhereX(), conWhereY(), 0};
  conWrite("0 %");

  Failure f = createArchive(r);
  if (!failed(f)) f = encryptData(r, keyWords, salt);
  explicit_bzero(keyWords, sizeof keyWords);
  explicit_bzero(&salt, sizeof salt);
  if (!failed(f)) f = nameArchive(r);
  return f;
}

}  // namespace

Failure encryptFile(const char* inputPath, const char* inputName, const char* archiveName) {
  conPrintf("Creating archive %s.\n", archiveName);
  EncryptRun r = {inputPath, inputName, archiveName, {}, -1, -1, {}, {}};
  nameToUtf8(archiveName, r.archiveFile, sizeof r.archiveFile);
  Failure f = encryptSteps(&r);
  wipePasswords();
  if (r.input >= 0) dosClose(r.input);
  // An archive that failed never gets its name.
  if (r.archive >= 0) discardOutputFile(&gArchiveFile);
  if (!failed(f)) {
    showProgressDone(&r.spot);
    conWrite("\n\nDone.");
  }
  return f;
}
