// VRN, the archive tool.
#include "archive/driver.h"
#include "platform/info_options.h"
#include "platform/std_streams.h"
#include "platform/version.h"

// Runs three steps in a fixed order: the standard streams are set up first, an option such as
// --version is answered next, and only a negative status from that step lets the arguments reach
// runVrn, whose result becomes the exit status.
int main(int argc, char** argv) {
  ensureStandardStreams(STREAMS_KEYS_AS_GIVEN);
  static const ProgramInfo info = {"VRN.EXE", VRN_VERSION_TEXT,
                                   "Usage: VRN.EXE <command> <infile> [<outfile>]\n"
                                   "       VRN.EXE --version | --help\n",
                                   "E encrypts infile into an archive, D restores the file an archive holds,\n"
                                   "I shows an archive's header. See vrn(1).",
                                   nullptr};
  if (int status = answerInfoOption(argc, argv, &info); status >= 0) return status;
  return runVrn(argc, argv);
}
