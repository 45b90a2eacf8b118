#include "archive/driver.h"

#include <limits.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "archive/commands.h"
#include "archive/naming.h"
#include "console/constants.h"
#include "console/cp437.h"
#include "console/dos_file.h"
#include "console/keys.h"
#include "console/line_console.h"
#include "console/seal.h"
#include "console/terminal.h"

namespace {

// A program started under another name takes its own name again, in its own
// directory; an existing file of that name is never replaced, and a failure is silent.
void renameOwnExecutable(void) {
  char path[PATH_MAX];
  if (ownProgramPath(path, sizeof path) != 0) return;
  char upper[PATH_MAX];
  strcpy(upper, path);
  upperAscii(upper);
  DosPathParts parts;
  splitDosPath(upper, &parts);
  char name[13];
  strcpy(name, parts.name);
  strcat(name, parts.ext);
  if (strcmp(name, kExecutableName) == 0) return;
  // The directory is the real file's own, not its 8.3 split, which may cut it.
  renameProgramFile(path, kExecutableName);
}

// Argument k (1-3) in code page 437, as long as it was typed: the messages name all
// of it. The copies live for the whole run (every way out is an exit), held here so
// they stay reachable; without memory for one the argument is cut to a path's length.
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

void printUsage(void) {
  conWrite("\nUsage: VRN <command> <infile> [<outfile>]\n");
  conWrite("\nCommands:\n");
  conWrite("\nE - Encrypt file");
  conWrite("\nD - Decrypt file");
  conWrite("\nI - Show archive info");
  conWrite("\n");
}

}  // namespace

void vrnExit(int status) {
  conShowCursor();
  conFlush();
  exit(status);
}

bool askYes(void) {
  termEnterRaw();
  uint16_t key = readBiosKey();
  return key == 0x1579 || key == 0x1559;
}

int runVrn(int argc, char** argv) {
  termInstallHandlers();
  termSetSuspendHooks(conSuspend, conResume);
  // Output that nobody reads any more must not end a run halfway.
  termIgnoreBrokenPipe();
  conHideCursor();
  srand(unsigned(time(nullptr)));

  if (verifyOwnSeal() != 0) {
    conWrite("\nEXE file modified !\n");
    vrnExit(kExitFailed);
  }
  renameOwnExecutable();

  conPrintf("\n%s %d.%d - %s - %.2d.%.2d.%.4d\n", "Varkelon", kVersionMajor, kVersionMinor, kAuthorText, kReleaseDay,
            kReleaseMonth, kReleaseYear);

  if (argc != 3 && argc != 4) {
    printUsage();
    vrnExit(kExitUsage);
  }

  // The arguments as DOS sees them: code page 437 names, one byte a character, so
  // that the 8.3 cuts count characters. Files are still found by their host names.
  char* command = cp437Argument(argv[1], 1);
  lowerAscii(command);
  if (strcmp(command, "e") != 0 && strcmp(command, "d") != 0 && strcmp(command, "i") != 0) {
    upperAscii(command);
    conPrintf("\nUnknown option: %s\n", command);
    vrnExit(kExitUsage);
  }

  // The input is looked up as typed, then case-insensitively; the messages show it
  // uppercased.
  char inputPath[PATH_MAX];
  bool inputFound = resolveDosPath(argv[2], inputPath, sizeof inputPath) == 0 && !dosDanglingLink(inputPath);
  char* infile = cp437Argument(argv[2], 2);
  upperAscii(infile);
  char* outfile = argc == 4 ? cp437Argument(argv[3], 3) : nullptr;

  char inputName[13];
  composeInputName(infile, inputName);
  char archiveName[13];
  if (command[0] == 'e') {
    composeArchiveName(infile, outfile, archiveName);
    if (strcmp(archiveName, inputName) == 0) {
      conWrite("\nInfile and outfile must have different names !\n");
      vrnExit(kExitUsage);
    }
  }

  if (!inputFound) {
    conPrintf("\nFile %s does not exist !\n", infile);
    vrnExit(kExitFailed);
  }

  conWrite("\n");
  switch (command[0]) {
    case 'e': encryptFile(inputPath, inputName, archiveName); break;
    case 'd': decryptArchive(inputPath, inputName); break;
    default: showArchiveInfo(inputPath, inputName); break;
  }
  conWrite("\n");
  conShowCursor();
  conFlush();
  return kExitDone;
}
