/*
 * Program entry that either answers an information option or hands over to the viewer, whose
 * result becomes the exit status.
 */
#include "platform/info_options.h"
#include "platform/std_streams.h"
#include "platform/terminal.h"
#include "platform/version.h"
#include "viewer/startup.h"

int main(int argc, char** argv) {
  ensureStandardStreams(STREAMS_KEYS_FROM_TERMINAL);
  static const ProgramInfo info = {"VRN_DOC.EXE", VRN_VIEWER_VERSION_TEXT,
                                   "Usage: VRN_DOC.EXE\n"
                                   "       VRN_DOC.EXE --version | --help\n",
                                   "Shows the document it carries, full-screen; F1 lists the keys, Esc leaves.\n"
                                   "See vrn_doc(1).",
                                   "VRN_DOC.EXE takes no arguments; documents are built with vrn-pkg doc"};
  // A status of 0 or more ends the program before the terminal handlers are installed; a negative
  // one lets the viewer start.
  if (int status = answerInfoOption(argc, argv, &info); status >= 0) return status;
  termInstallHandlers();
  return viewerMain();
}
