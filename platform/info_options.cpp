/*
 * Looks only at the first argument, prints the version line or the usage text, and returns an exit
 * status, or -1 to let the program go on.
 */
#include "platform/info_options.h"

#include <cstdio>
#include <cstring>

#include "platform/version.h"

int answerInfoOption(int argc, char** argv, const ProgramInfo* info) {
  if (argc < 2 || argv[1] == nullptr) return -1;
  bool version = strcmp(argv[1], "--version") == 0;
  bool help = strcmp(argv[1], "--help") == 0;
  if (!version && !help) {
    if (info->noArguments == nullptr) return -1;
    fprintf(stderr, "%s\n", info->noArguments);
    return 2;
  }
  if (version) {
    printf("%s %s (Varkelon %s, %s)\n", info->name, info->version, VRN_VERSION_TEXT, VRN_RELEASE_DATE_TEXT);
  } else {
    fputs(info->usage, stdout);
    if (info->summary) printf("%s\n", info->summary);
  }
  // Buffered output may fail only when flushed, so the status waits for it.
  return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
}
