// VRN_AUTH: reports for VRN.EXE, itself and VRN_DOC.EXE whether each is present and
// unmodified. Changes nothing but, when started under another name, its own name.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

#include "checker/file_check.h"
#include "format/seal.h"
#include "platform/dos_file.h"
#include "platform/info_options.h"
#include "platform/line_console.h"
#include "platform/own_program.h"
#include "platform/std_streams.h"
#include "platform/terminal.h"
#include "platform/version.h"

namespace {

enum Verdict { kUnmodified, kModified, kNotFound };

// While the job is stopped (Ctrl+Z) the shell gets its cursor back. Signal context:
// a plain write of the two sequences, on a terminal only.
volatile sig_atomic_t gCursorOnTerminal = 0;
void showCursorWhileStopped(void) {
  if (gCursorOnTerminal) writeAll(STDOUT_FILENO, "\x1b[?25h", 6);
}
void hideCursorAgain(void) {
  if (gCursorOnTerminal) writeAll(STDOUT_FILENO, "\x1b[?25l", 6);
}

Verdict checkOne(CheckerState* st, const char* line, const char* path, bool own, int32_t expected) {
  conWrite(line);
  conFlush();
  int32_t sum = computeFileSum(st, path);
  if (own) expected = st->storedSum;
  Verdict v = sum == 0 ? kNotFound : sum == expected ? kUnmodified : kModified;
  conWrite(v == kNotFound ? "File not found !" : v == kUnmodified ? "File unmodified." : "File modified !");
  conFlush();
  return v;
}

// vrn-pkg auth writes the package's sums into the checker it seals. The bare checker it
// starts from holds none and is no package's VRN_AUTH.EXE, so it keeps its own name.
bool sealedForAPackage(void) { return gSealRecord.expectedVrnSum != 0 || gSealRecord.expectedDocSum != 0; }

}  // namespace

int main(int argc, char** argv) {
  ensureStandardStreams(STREAMS_KEYS_AS_GIVEN);
  static const ProgramInfo info = {"VRN_AUTH.EXE", VRN_VERSION_TEXT,
                                   "Usage: VRN_AUTH.EXE\n"
                                   "       VRN_AUTH.EXE --version | --help\n",
                                   "Checks VRN.EXE and VRN_DOC.EXE in the current folder, and itself.\n"
                                   "See vrn_auth(1).",
                                   "VRN_AUTH.EXE takes no arguments; it checks the files in the current folder"};
  if (int status = answerInfoOption(argc, argv, &info); status >= 0) return status;
  static CheckerState st;
  // Page-aligned: the kernel copies into it measurably faster.
  st.buffer = static_cast<uint8_t*>(::operator new[](kCheckBufferSize, std::align_val_t(4096), std::nothrow));
  if (!st.buffer) {
    conWrite("\nNot enough conventional memory to allocate buffer.\n");
    conFlush();
    return 1;
  }
  // Ctrl+C, SIGTERM or a hang-up during a long sum must still show the cursor again.
  termInstallHandlers();
  gCursorOnTerminal = stdoutIsTty();
  termSetSuspendHooks(showCursorWhileStopped, hideCursorAgain);
  conHideCursor();
  conPrintf("\nVarkelon %d.%d Integrity Checker\n", kVersionMajor, kVersionMinor);

  // The program path is the real file (a link or a wrapper does not count); argv[0]
  // only stands in where /proc is not mounted.
  char programPath[4096];
  if (ownProgramPath(programPath, sizeof programPath) != 0) {
    const char* a0 = argc > 0 && argv[0] ? argv[0] : "";
    size_t len = strlen(a0);
    if (len >= sizeof programPath) len = 0;
    memcpy(programPath, a0, len);
    programPath[len] = 0;
  }
  if (buildOwnPath(programPath, st.ownPath, sizeof st.ownPath) != 0) st.ownPath[0] = 0;
  else if (sealedForAPackage()) takeOwnName(programPath, kOwnFileName);

  const int32_t expectedVrn = gSealRecord.expectedVrnSum;
  const int32_t expectedDoc = gSealRecord.expectedDocSum;
  int unmodified = 0;
  unmodified += checkOne(&st, "\nChecking VRN.EXE           ", "VRN.EXE", false, expectedVrn) == kUnmodified;
  unmodified += checkOne(&st, "\nChecking VRN_AUTH.EXE      ", st.ownPath, true, 0) == kUnmodified;
  unmodified += checkOne(&st, "\nChecking VRN_DOC.EXE       ", "VRN_DOC.EXE", false, expectedDoc) == kUnmodified;

  conWrite("\n");
  conFlush();
  ::operator delete[](st.buffer, std::align_val_t(4096));
  conShowCursor();
  gCursorOnTerminal = 0;
  return unmodified == 3 ? 0 : 1;
}
