// The viewer from its entry to the first page, and on into the key loop.
#include "viewer/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "format/doc_format.h"
#include "format/plain_text.h"
#include "format/seal.h"
#include "platform/dos_file.h"
#include "platform/keys.h"
#include "platform/line_console.h"
#include "platform/own_program.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "viewer/key_table.h"
#include "viewer/screen/document_font.h"
#include "viewer/screen/input_fields.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/screen/window_primitives.h"
#include "viewer/screen/window_size.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/language.h"

namespace {

int fail(const char* message) {
  conPrintf("\n%s\n", message);
  conShowCursor();
  conFlush();
  return 1;
}

// Why the full screen cannot open. Standard output that is no terminal (a file, a
// pipe, the /dev/null put in place of a closed one) would swallow the reason, so it
// goes to standard error; the other reasons are for the terminal the user looks at.
int refuseScreen(void) {
  if (!stdoutIsTty()) {
    conFlush();
    fprintf(stderr, "\n%s\n", screenOpenMessage());
    return 1;
  }
  conPrintf("\n%s\n", screenOpenMessage());
  conShowCursor();
  conFlush();
  return 1;
}

// The full screen's own terminal test, made before the password is typed, so that a
// user is not asked for it only to be told that the terminal cannot show the page.
int checkTerminal(void) {
  if (screenCheckTerminal() == 0) return 0;
  return refuseScreen();
}

}  // namespace

int checkDocumentPassword(void) {
  char password[kDocPasswordMax + 1];
  // Raw before the prompt: what is typed after it is neither echoed in the clear nor
  // dropped by the switch.
  termEnterRaw();
  conWrite("\n");
  int x = conWhereX();
  int y = conWhereY();
  zeroFill(password, sizeof password);
  conSetColors(15, 0);
  conGotoXY(x, y);
  conWrite(gLanguage.passwordPrompt);
  conShowCursor();
  readMaskedField(x + screenTextCells(gLanguage.passwordPrompt) + 1, y, kDocPasswordMax, password, 14, 0);
  conHideCursor();
  conResetColors();
  conWrite("\n");
  int32_t digest = documentPasswordDigest(password, gDocument.header.storedKeyA, gDocument.header.storedKeyB);
  // The typed password is not kept once its digest is known.
  explicit_bzero(password, sizeof password);
  keysForgetTaken();
  if (uint32_t(digest) != gDocument.header.checkValue) return fail(gLanguage.wrongPasswordMessage);
  return 0;
}

void showStartNotice(void) {
  const char* notice = gLanguage.startNotice;
  int length = screenTextCells(notice);
  int left = (kScreenCols - length) / 2 - 1;
  drawFrameBox(left, 11, left + length + 3, 13, 15, 4, 0);
  putTextCentered(12, notice, 14, 4);
  beep();
  waitForKey(false);
  fillArea(8, 11, 73, 13, ' ', 0, 0);
}

int writePlainText(void) {
  const uint8_t flags = gDocument.header.flags;
  const char* why = nullptr;
  if (flags & DOC_PASSWORD) why = "VRN_DOC.EXE: the document has a password; it is shown in a terminal only.";
  else if (!(flags & DOC_PRINT)) why = "VRN_DOC.EXE: not a printable document; it is shown in a terminal only.";
  conFlush();
  if (why) {
    fprintf(stderr, "%s\n", why);
    return 1;
  }
  locateText();
  // A reader that goes away (| head) ends the output, not the program.
  termIgnoreBrokenPipe();
  static uint8_t in[kScanBufferSize];
  static char out[plainTextRoom(kScanBufferSize)];
  PlainTextState plain;
  plainTextBegin(&plain, documentIsUtf8());
  TextReader r;
  if (textReaderOpen(&r, gDocument.textStart) != 0) return 1;
  int status = 0;
  for (;;) {
    int32_t got = textReaderRead(&r, in, kScanBufferSize);
    size_t n = got > 0 ? plainTextFeed(&plain, in, size_t(got), out) : plainTextEnd(&plain, out);
    if (n > 0 && dosWrite(1, out, long(n)) != long(n)) {
      if (errno != EPIPE) fprintf(stderr, "VRN_DOC.EXE: the text could not be written: %s\n", strerror(errno));
      status = 1;
      break;
    }
    if (got <= 0) break;
  }
  textReaderClose(&r);
  return status;
}

int viewerStart(ScreenBackendKind kind, int headlessRows) {
  ViewerState& v = gViewer;
  conHideCursor();
  int header = readDocumentHeader();
  // Every text of the block is in the text's encoding, on the console as on the screen.
  conSetTextUtf8(documentIsUtf8());
  screenSetTextUtf8(documentIsUtf8());
  int language = loadLanguageData();
  if (language != LANGUAGE_LOADED) {
    conShowCursor();
    conWrite(languageVerdictMessage(language));
    conFlush();
    return 1;
  }
  if (header == -1) return fail(gLanguage.badDocumentMessage);
  if (header == 1) return fail(gLanguage.damagedHeaderMessage);
  // A pipe or a file gets the text, as every reader prints it there.
  if (kind == SCREEN_TERMINAL && !stdoutIsTty()) return writePlainText() == 0 ? kViewerPrinted : 1;
  if (kind == SCREEN_TERMINAL && checkTerminal() != 0) return 1;
  if ((gDocument.header.flags & DOC_PASSWORD) && checkDocumentPassword() != 0) return 1;

  // Everything that can fail has been said on the plain console; from here on the
  // viewer owns the screen.
  conFlush();
  // Resized or detached since the test above.
  if (screenOpen(kind, headlessRows) != 0) return refuseScreen();
  screenSetCursorVisible(false);

  if (gDocument.header.flags & DOC_FONT) {
    loadDocumentFont();
    setUserFont();
    screenSetCursorVisible(false);
  }
  locateText();
  takeDocumentHeader();
  v.screenRows = int16_t(screenRows());
  v.tallMode = 0;

  screenSetColors(0, 0);
  screenClear();
  if (gDocument.header.flags & DOC_NOTICE) showStartNotice();
  fillFirstWindow();
  drawBars();

  v.topOffset = v.textStart;
  zeroFill(v.searchText, sizeof v.searchText);
  v.columnShift = 0;
  v.topLine = 1;
  resetIndexPosition();
  resetWindowState();
  return 0;
}

int viewerRun(ScreenBackendKind kind, int headlessRows) {
  int status = viewerStart(kind, headlessRows);
  if (status == kViewerPrinted) return 0;
  if (status != 0) return status;
  // A terminal resized while reading gets the page laid out for what it shows; below
  // the minimum it asks for more and takes only Esc.
  startFittingWindow();
  keysSetFilterHook(takeKeyForWindow);
  runKeyLoop();
  return 0;
}

int viewerMain(void) {
  if (verifyOwnSeal() != 0) {
    conPrintf("\nEXE file modified !\n");
    conFlush();
    return 1;
  }
  // The real file behind /proc/self/exe, as the system spells it: Linux names are
  // case-sensitive, so the path is kept as it is rather than upper-cased.
  gDocument.documentOffset = gSealRecord.documentOffset;
  if (ownProgramPath(gDocument.path, sizeof gDocument.path) != 0) {
    conPrintf("\nDocument not found !\n");
    conFlush();
    return 1;
  }
  return viewerRun(SCREEN_TERMINAL, 0);
}
