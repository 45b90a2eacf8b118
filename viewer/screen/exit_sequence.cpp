/*
 * Writes the banner and the optional exit note twice, first through the full screen, then through
 * the line console once screenClose has run.
 */
#include "viewer/screen/exit_sequence.h"

#include <cstdio>

#include "platform/constants.h"
#include "platform/line_console.h"
#include "platform/screen.h"
#include "viewer/screen/document_font.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/language.h"

void formatExitBanner(char* out, size_t cap) {
  // Day and month are padded to two digits, so 5 prints as 05; a line longer than cap - 1 bytes is
  // cut, 80 in exitViewer.
  snprintf(out, cap, "Brevio %d.%d (%.2d.%.2d.%.2d) - %s", kViewerVersionMajor, kViewerVersionMinor, kViewerReleaseDay,
           kViewerReleaseMonth, kViewerReleaseYear, kAuthorText);
}

void exitViewer(void) {
  char banner[81];
  formatExitBanner(banner, sizeof banner);
  screenSetColors(7, 0);
  screenSetTextMode(0);
  screenClear();
  // The video memory ends as the plain screen that the banner leaves; the terminal gets
  // the same lines below the user's prompt once its own screen is back.
  screenSetColors(15, 0);
  screenGotoXY(1, 1);
  screenPutText(banner);
  screenGotoXY(1, 2);
  if (gDocument.header.flags & DOC_EXIT_NOTE) {
    screenGotoXY(1, 3);
    screenPutText(gLanguage.exitNoteLabel);
    // The note's column is taken from where the label ended, so labels of different lengths need
    // no fixed position.
    screenGotoXY(screenWhereX() + 1, 3);
    screenSetColors(14, 0);
    screenPutText(gDocument.header.exitNote);
    screenGotoXY(1, 4);
  }
  screenSetCursorVisible(true);
  screenClose();

  conSetColors(15, 0);
  conWrite(banner);
  conResetColors();
  conWrite("\n");
  if (gDocument.header.flags & DOC_EXIT_NOTE) {
    conWrite("\n");
    conSetColors(15, 0);
    conWrite(gLanguage.exitNoteLabel);
    conResetColors();
    conGotoXY(conWhereX() + 1, conWhereY());
    conSetColors(14, 0);
    conWrite(gDocument.header.exitNote);
    conResetColors();
    conWrite("\n");
  }
  conShowCursor();
  conFlush();
  // Runs after conFlush, so the text is sent before the font changes; without DOC_FONT the font is
  // left alone.
  if (gDocument.header.flags & DOC_FONT) restoreStandardFont();
}
