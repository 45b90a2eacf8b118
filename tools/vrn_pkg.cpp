#include <cstdio>
#include <cstring>

#include "platform/info_options.h"
#include "platform/std_streams.h"
#include "platform/terminal.h"
#include "platform/version.h"
#include "tools/pkg.h"
#include "tools/pkg_error.h"

static const char kUsage[] =
    "usage: vrn-pkg doc --out FILE [options] SOURCE   build a sealed VRN_DOC.EXE (doc --help)\n"
    "       vrn-pkg dump [--text [--utf8] | --font | --language] FILE\n"
    "                                                show what a VRN_DOC.EXE holds\n"
    "       vrn-pkg auth DIR                         write DIR/VRN_AUTH.EXE for a package\n"
    "       vrn-pkg seal --out FILE PROGRAM          seal a program\n"
    "       vrn-pkg --version | --help\n";

static void usage(void) { fputs(kUsage, stderr); }

int main(int argc, char** argv) {
  ensureStandardStreams(STREAMS_KEYS_AS_GIVEN);
  pkgHandleOutOfMemory();
  static const ProgramInfo info = {"vrn-pkg", VRN_VERSION_TEXT, kUsage, "See vrn-pkg(1) and vrn-markup(5).", nullptr};
  if (int status = answerInfoOption(argc, argv, &info); status >= 0) return status;
  if (argc < 2) {
    usage();
    return 2;
  }
  // Every fatal signal puts the terminal back (the password prompt) and removes an
  // output not yet complete; past the file size limit a write fails with EFBIG and the
  // output is discarded.
  termInstallHandlers();
  const char* cmd = argv[1];
  if (strcmp(cmd, "doc") == 0) return pkgDoc(argc - 1, argv + 1);
  if (strcmp(cmd, "dump") == 0) return pkgDump(argc - 1, argv + 1);
  if (strcmp(cmd, "auth") == 0) return pkgAuth(argc - 1, argv + 1);
  if (strcmp(cmd, "seal") == 0) return pkgSeal(argc - 1, argv + 1);
  if (strcmp(cmd, "-h") == 0) {
    usage();
    return 0;
  }
  pkgError("unknown command: %s", cmd);
  usage();
  return 2;
}
