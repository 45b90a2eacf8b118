#include "archive/failure.h"

#include <cstring>

#include "archive/commands.h"
#include "platform/line_console.h"

namespace {

void printUsage(void) {
  conWrite("\nUsage: VRN <command> <infile> [<outfile>]\n");
  conWrite("\nCommands:\n");
  conWrite("\nE - Encrypt file");
  conWrite("\nD - Decrypt file");
  conWrite("\nI - Show archive info");
  conWrite("\n");
}

}  // namespace

// Every message of VRN's failures, each a literal the compiler checks against its
// arguments; a new kind without its row fails the build (-Wswitch).
int printFailure(const Failure& f) {
  const char* name = f.name;
  const char* why = strerror(f.err);
  switch (f.kind) {
    case FAIL_NONE: return kExitDone;
    case FAIL_SELF_CHECK: conWrite("\nEXE file modified !\n"); return kExitFailed;
    case FAIL_USAGE: printUsage(); return kExitUsage;
    case FAIL_UNKNOWN_OPTION: conPrintf("\nUnknown option: %s\n", name); return kExitUsage;
    case FAIL_SAME_NAMES: conWrite("\nInfile and outfile must have different names !\n"); return kExitUsage;
    case FAIL_INPUT_NAME_EMPTY: conPrintf("\nFile \"%s\" has no usable name !\n", name); return kExitFailed;
    case FAIL_NO_INFILE: conPrintf("\nFile %s does not exist !\n", name); return kExitFailed;
    case FAIL_FILE_EXISTS: conPrintf("\nFile %s already exist !\n", name); return kExitFailed;
    case FAIL_INPUT_OPEN: conPrintf("\nCannot open file %s: %s\n", name, why); return kExitFailed;
    case FAIL_INPUT_NOT_FILE: conPrintf("\nFile %s is not a regular file !\n", name); return kExitFailed;
    case FAIL_INPUT_TOO_LARGE:
      conPrintf("\nFile %s is too large: an archive holds at most %lld bytes !\n", name, f.number);
      return kExitFailed;
    case FAIL_ARCHIVE_OPEN: conPrintf("Cannot open file %s: %s\n", name, why); return kExitFailed;
    case FAIL_ARCHIVE_NOT_FILE: conPrintf("File %s is not a regular file !\n", name); return kExitFailed;
    case FAIL_ARCHIVE_READ: conPrintf("Read error on file %s: %s\n", name, why); return kExitFailed;
    case FAIL_NOT_ARCHIVE: conPrintf("File %s is not Varkelon archive.\n", name); return kExitFailed;
    case FAIL_HEADER_CORRUPTED: conWrite("Archive header corrupted !\n"); return kExitFailed;
    case FAIL_LENGTH_NEGATIVE: conPrintf("Archive data length %lld is negative !\n", f.number); return kExitFailed;
    case FAIL_DECLINED: return kExitFailed;
    case FAIL_NO_USABLE_NAME: conWrite("\nArchive holds no usable file name !\n"); return kExitFailed;
    case FAIL_ABORTED: conWrite("\n\nProgram aborted !\n"); return kExitFailed;
    case FAIL_NO_PASSWORD: conWrite("\n\nNo password given !\n"); return kExitFailed;
    case FAIL_PASSWORDS_DIFFER: conWrite("\n\nPasswords do not match !\n"); return kExitFailed;
    case FAIL_CREATE: conPrintf("\n\nCannot create file %s: %s\n", name, why); return kExitFailed;
    case FAIL_READ: conPrintf("\n\nRead error on file %s: %s\n", name, why); return kExitFailed;
    case FAIL_WRITE: conPrintf("\n\nWrite error on file %s: %s\n", name, why); return kExitFailed;
    case FAIL_INPUT_CHANGED:
      conPrintf("\n\nRead error on file %s: file changed while it was read\n", name);
      return kExitFailed;
    case FAIL_OUTPUT_APPEARED: conPrintf("\n\nFile %s already exist !\n", name); return kExitFailed;
    case FAIL_WRONG_PASSWORD: conWrite("\n\nCRC error ! Incorrect password !\n"); return kExitFailed;
    case FAIL_DATA_CORRUPTED: conWrite("\n\nCRC error ! Archive corrupted !\n"); return kExitFailed;
    case NOTE_SURPLUS_KEPT: conPrintf("\nCannot remove additional data from %s: %s\n", name, why); return kExitDone;
    case NOTE_MODE_KEPT:
      conPrintf("\n\nWarning: the file system cannot set the mode of %s; it keeps mode %03o.", name,
                unsigned(f.number));
      return kExitDone;
    case NOTE_SIZE_DIFFERS:
      conPrintf("Archive size is %lld bytes. Should be %lld bytes.", f.number, f.expected);
      return kExitDone;
  }
  return kExitFailed;
}
