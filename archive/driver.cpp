#include "archive/driver.h"

#include <limits.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "archive/commands.h"
#include "archive/naming.h"
#include "format/seal.h"
#include "platform/constants.h"
#include "platform/cp437.h"
#include "platform/dos_file.h"
#include "platform/line_console.h"
#include "platform/own_program.h"
#include "platform/terminal.h"

namespace {

// Argument k (1-3) in code page 437, as long as it was typed: the messages name all
// of it. The copies live for the whole run (the driver prints the messages that name
// them at its end), held here so they stay reachable; without memory for one the
// argument is cut to a path's length.
char* gKeptArguments[3];

char* cp437Argument(const char* arg, int k) {
  static char cut[3][PATH_MAX];
  size_t size = strlen(arg) + 1;
  char* text = static_cast<char*>(malloc(size));
  if (text == nullptr) {
    text = cut[k - 1];
    size = sizeof cut[k - 1];
  }
  gKeptArguments[k - 1] = text;
  nameToCp437(arg, text, size);
  return text;
}

// The arguments as the command takes them. It outlives the command, since the
// messages the driver prints afterwards name its parts.
struct CommandLine {
  char command;  // 'e', 'd' or 'i'
  char inputPath[PATH_MAX];
  char inputName[13];
  char archiveName[13];
};

// The arguments checked and the names composed, in the order the checks are made.
Failure readCommandLine(int argc, char** argv, CommandLine* c) {
  if (argc != 3 && argc != 4) return failure(FAIL_USAGE);

  // The arguments as DOS sees them: code page 437 names, one byte a character, so
  // that the 8.3 cuts count characters. Files are still found by their host names.
  char* command = cp437Argument(argv[1], 1);
  lowerAscii(command);
  if (strcmp(command, "e") != 0 && strcmp(command, "d") != 0 && strcmp(command, "i") != 0) {
    upperAscii(command);
    return failure(FAIL_UNKNOWN_OPTION, command);
  }
  c->command = command[0];

  // The input is looked up as typed, then case-insensitively; the messages show it
  // uppercased.
  bool inputFound = resolveDosPath(argv[2], c->inputPath, sizeof c->inputPath) == 0 && !dosDanglingLink(c->inputPath);
  char* infile = cp437Argument(argv[2], 2);
  upperAscii(infile);
  char* outfile = argc == 4 ? cp437Argument(argv[3], 3) : nullptr;

  composeInputName(infile, c->inputName);
  if (c->command == 'e') {
    composeArchiveName(infile, outfile, c->archiveName);
    if (strcmp(c->archiveName, c->inputName) == 0) return failure(FAIL_SAME_NAMES);
    // A name part of blanks only trims to nothing: the archive would be a hidden ".VRN"
    // whose stored name no restore can use.
    if (c->inputName[0] == 0 || c->inputName[0] == '.') return failure(FAIL_INPUT_NAME_EMPTY, infile);
  }
  if (!inputFound) return failure(FAIL_NO_INFILE, infile);
  return kNoFailure;
}

void startRun(void) {
  termInstallHandlers();
  termSetSuspendHooks(conSuspend, conResume);
  // Output that nobody reads any more must not end a run halfway.
  termIgnoreBrokenPipe();
  conHideCursor();
  srand(unsigned(time(nullptr)));
}

// From the self-check to the command's end; the first failure stops the run.
Failure runSteps(int argc, char** argv, CommandLine* c) {
  if (verifyOwnSeal() != 0) return failure(FAIL_SELF_CHECK);
  // The directory is the real file's own, not its 8.3 split, which may cut it.
  if (char path[PATH_MAX]; ownProgramPath(path, sizeof path) == 0) takeOwnName(path, kExecutableName);

  conPrintf("\n%s %d.%d - %s - %.2d.%.2d.%.4d\n", "Varkelon", kVersionMajor, kVersionMinor, kAuthorText, kReleaseDay,
            kReleaseMonth, kReleaseYear);

  if (Failure f = readCommandLine(argc, argv, c); failed(f)) return f;
  conWrite("\n");
  switch (c->command) {
    case 'e': return encryptFile(c->inputPath, c->inputName, c->archiveName);
    case 'd': return decryptArchive(c->inputPath, c->inputName);
    default: return showArchiveInfo(c->inputPath, c->inputName);
  }
}

}  // namespace

int runVrn(int argc, char** argv) {
  startRun();
  CommandLine line = {};
  Failure f = runSteps(argc, argv, &line);
  // The one place a run's failure is told; every way out shows the cursor again.
  int status = printFailure(f);
  if (!failed(f)) conWrite("\n");
  conShowCursor();
  conFlush();
  return status;
}
