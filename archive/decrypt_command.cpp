#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "archive/archive_format.h"
#include "archive/cipher.h"
#include "archive/commands.h"
#include "archive/data_pass.h"
#include "archive/password_prompt.h"
#include "platform/cp437.h"
#include "platform/dos_file.h"
#include "platform/keys.h"
#include "platform/line_console.h"
#include "platform/output_file.h"
#include "platform/terminal.h"

namespace {

char gPassword[kMaxPassword + 1];
DosNewFile gOutputFile;
// The restored file's name, which messages show after the command has returned.
char gRestoredName[13];

// What the steps of one run hand on.
struct DecryptRun {
  const char* archivePath;
  const char* inputName;
  int archive;
  int output;  // open from its creation on
  ArchiveHeader header;
  int64_t actual, expected;  // the archive's length, and 44 + dataLength
  char file[3 * 12 + 1];     // gRestoredName on disk: the code page 437 name in UTF-8
  ProgressSpot spot;
  unsigned mode;  // the output's, for the note when the file system keeps its own
};

// The key of a yes/no question: only Y (either case) is yes.
bool askYes(void) {
  termEnterRaw();
  uint16_t key = readBiosKey();
  return key == keyOf('y') || key == keyOf('Y');
}

Failure openArchive(DecryptRun* r) {
  if (Failure f = openValidArchive(r->archivePath, r->inputName, &r->header, &r->archive); failed(f)) return f;
  if (r->header.dataLength < 0) return failure(FAIL_LENGTH_NEGATIVE, nullptr, 0, r->header.dataLength);
  r->actual = fileLength(r->archive);
  r->expected = kArchiveHeaderSize + int64_t(r->header.dataLength);
  if (r->actual < 0) return failure(FAIL_ARCHIVE_READ, r->inputName, errno);
  return kNoFailure;
}

// The restore reads only the stored length, so it goes on even where the cut fails.
void cutSurplus(const DecryptRun* r) {
  int rw = dosOpenReadWrite(r->archivePath);
  if (rw < 0 || dosTruncate(rw, r->expected) != 0) printFailure(failure(NOTE_SURPLUS_KEPT, r->inputName, errno));
  if (rw >= 0) dosClose(rw);
}

// An archive longer or shorter than its header says: longer, the user may have the
// surplus cut; shorter, the user decides whether the restore goes on.
Failure settleSize(const DecryptRun* r) {
  if (r->actual == r->expected) return kNoFailure;
  // Raw before a question shows: a key typed from then on answers it.
  termEnterRaw();
  bool longer = r->actual > r->expected;
  printFailure(failure(NOTE_SIZE_DIFFERS, nullptr, 0, r->actual, r->expected));
  conWrite(longer ? "\nRemove additional data (Y/N) ?\n" : "\nDo you want to continue (Y/N) ?\n");
  conShowCursor();
  bool yes = askYes();
  if (longer && yes) cutSurplus(r);
  if (!longer && !yes) return failure(FAIL_DECLINED);
  conHideCursor();
  conWrite("\n");
  return kNoFailure;
}

// The stored name, restored into the current directory, where no file may hold it.
Failure chooseOutputName(DecryptRun* r) {
  conPrintf("Processing archive %s.\n", r->inputName);
  char stored[13];
  storedNameText(&r->header, stored);
  if (safeRestoreName(stored, gRestoredName, sizeof gRestoredName) != 0) return failure(FAIL_NO_USABLE_NAME);
  nameToUtf8(gRestoredName, r->file, sizeof r->file);
  // Before the existence test: on Windows a device name "exists" and a stream name
  // finds the file it would hang on.
  if (!hostFileNameUsable(r->file)) return failure(FAIL_NO_USABLE_NAME);
  if (dosExists(r->file)) return failure(FAIL_FILE_EXISTS, gRestoredName);
  return kNoFailure;
}

// The password, typed once, keys the cipher with the archive's salt.
Failure keyCipher(const ArchiveHeader* header, CipherState* state) {
  memset(gPassword, 0, sizeof gPassword);
  if (askPassword("\nEnter password: ", gPassword) != 0) return failure(FAIL_ABORTED);
  termRestore();
  if (gPassword[0] == 0) return failure(FAIL_NO_PASSWORD);
  uint32_t keyWords[6];
  deriveKeyWords(gPassword, keyWords);
  explicit_bzero(gPassword, sizeof gPassword);
  keysForgetTaken();
  initCipher(state, keyWords, recoverSalt(header));
  explicit_bzero(keyWords, sizeof keyWords);
  return kNoFailure;
}

// The data decrypted into the output, which takes the stored date, time and attributes.
Failure restoreData(DecryptRun* r, CipherState* state) {
  conWrite("\n\nDecrypting: ");
  r->spot = {conWhereX(), conWhereY(), 0};
  conWrite("0 %");
  // Plaintext: owner-only, readable by nobody else until its owner widens it.
  r->output = createOutputFile(r->file, true, &gOutputFile);
  if (r->output < 0) return failure(FAIL_CREATE, gRestoredName, errno);
  if (dosSeek(r->archive, kArchiveHeaderSize, SEEK_SET) != kArchiveHeaderSize)
    return failure(FAIL_READ, r->inputName, errno);
  // What the archive held when it was measured, so that one cut meanwhile is told from
  // one that was short from the start.
  DataPassResult pass = runDataPass(DATA_DECRYPT, r->archive, r->output, state, r->header.dataLength, &r->spot,
                                    r->actual - kArchiveHeaderSize);
  if (pass == DATA_PASS_READ_FAILED) return failure(FAIL_READ, r->inputName, errno);
  if (pass == DATA_PASS_INPUT_CHANGED) return failure(FAIL_INPUT_CHANGED, r->inputName);
  if (pass == DATA_PASS_WRITE_FAILED) return failure(FAIL_WRITE, gRestoredName, errno);
  dosSetFileTime(r->output, r->header.dateStamp, r->header.timeStamp);
  dosSetAttributesFd(r->output, r->header.attributes);
  r->mode = dosFileMode(r->output);
  dosClose(r->archive);
  r->archive = -1;
  return kNoFailure;
}

// A wrong password's output never gets a name; damaged data keeps its file.
Failure keepOrDiscard(DecryptRun* r, bool keyOk) {
  if (keyOk && linkOutputFile(&gOutputFile) != 0)
    return failure(errno == EEXIST ? FAIL_OUTPUT_APPEARED : FAIL_CREATE, gRestoredName, errno);
  // A file system that stamps a renamed file anew (FAT through FUSE) gets the stored
  // time once more, so that it is the one left on the file.
  if (keyOk) dosSetFileTime(r->output, r->header.dateStamp, r->header.timeStamp);
  int output = r->output;
  r->output = -1;
  if (!keyOk) {
    discardOutputFile(&gOutputFile);
  } else if (dosClose(output) != 0) {
    int err = errno;
    dosDelete(r->file);
    return failure(FAIL_WRITE, gRestoredName, err);
  }
  return kNoFailure;
}

Failure decryptSteps(DecryptRun* r) {
  if (Failure f = openArchive(r); failed(f)) return f;
  if (Failure f = settleSize(r); failed(f)) return f;
  if (Failure f = chooseOutputName(r); failed(f)) return f;
  CipherState state = {};
  Failure f = keyCipher(&r->header, &state);
  if (!failed(f)) f = restoreData(r, &state);
  bool keyOk = state.keySum == r->header.keySum;
  bool dataOk = state.plainSum == r->header.plainSum;
  explicit_bzero(&state, sizeof state);
  if (failed(f)) return f;
  if (Failure k = keepOrDiscard(r, keyOk); failed(k)) return k;

  showProgressDone(&r->spot);
  if (keyOk && gOutputFile.modeRefused) printFailure(failure(NOTE_MODE_KEPT, gRestoredName, 0, r->mode));
  if (!keyOk) return failure(FAIL_WRONG_PASSWORD);
  if (!dataOk) return failure(FAIL_DATA_CORRUPTED);
  return kNoFailure;
}

}  // namespace

// Opens an archive and reads and validates its header. Shared by the decrypt and info
// commands; a negative length is the decrypt command's to refuse, the info command
// lists it as stored.
Failure openValidArchive(const char* archivePath, const char* inputName, ArchiveHeader* header, int* fd) {
  *fd = dosOpenRead(archivePath);
  if (*fd < 0) return failure(FAIL_ARCHIVE_OPEN, inputName, errno);
  Failure f = kNoFailure;
  int regular = dosIsRegularFile(*fd);
  if (regular < 0) f = failure(FAIL_ARCHIVE_OPEN, inputName, errno);
  else if (regular == 0) f = failure(FAIL_ARCHIVE_NOT_FILE, inputName);
  else if (readArchiveHeader(*fd, header) != 0) f = failure(FAIL_ARCHIVE_READ, inputName, errno);
  else if (ArchiveVerdict c = validateArchiveHeader(header); c == ARCHIVE_NOT_ARCHIVE)
    f = failure(FAIL_NOT_ARCHIVE, inputName);
  else if (c == ARCHIVE_HEADER_BAD) f = failure(FAIL_HEADER_CORRUPTED);
  if (failed(f)) {
    dosClose(*fd);
    *fd = -1;
  }
  return f;
}

Failure decryptArchive(const char* archivePath, const char* inputName) {
  DecryptRun r = {archivePath, inputName, -1, -1, {}, 0, 0, {}, {}, 0};
  Failure f = decryptSteps(&r);
  explicit_bzero(gPassword, sizeof gPassword);
  keysForgetTaken();
  if (r.archive >= 0) dosClose(r.archive);
  // An output that failed never gets its name.
  if (r.output >= 0) discardOutputFile(&gOutputFile);
  if (!failed(f)) conWrite("\n\nDone.");
  return f;
}
