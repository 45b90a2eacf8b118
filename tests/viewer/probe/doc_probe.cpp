// A sealed program that reads its own document block with the viewer's reader and
// prints what it found, so that the tests can check reads from a real sealed file.
// Usage: doc_probe [ROWS [OFFSET COUNT]]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format/byte_scan.h"
#include "format/seal.h"
#include "platform/line_console.h"
#include "platform/own_program.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/language.h"

int main(int argc, char** argv) {
  if (verifyOwnSeal() != 0) {
    printf("\nEXE file modified !\n");
    return 1;
  }
  ownProgramPath(gDocument.path, sizeof gDocument.path);
  gDocument.documentOffset = gSealRecord.documentOffset;
  int header = readDocumentHeader();
  int language = loadLanguageData();
  if (language != LANGUAGE_LOADED) {
    conShowCursor();
    conWrite(languageVerdictMessage(language));
    conFlush();
    return 1;
  }
  conFlush();
  printf("header: %d\n", header);
  if (header != 0) return 1;
  locateText();
  takeDocumentHeader();
  gViewer.screenRows = int16_t(argc > 1 ? atoi(argv[1]) : 25);
  fillFirstWindow();
  printf("title: %s\nflags: %d\ntotalLines: %d\ntextStart: %d\ntextLength: %d\n", gDocument.header.title,
         gDocument.header.flags, gDocument.header.totalLines, gViewer.textStart, gViewer.textLength);
  printf("lastPageBreak: %d\nsecondLineOffset: %d\n", gViewer.lastPageBreak - gViewer.textStart,
         gViewer.secondLineOffset - gViewer.textStart);
  printf("escLabel: %s\nkeyHelp22: %s\n", gLanguage.escLabel, gLanguage.keyHelp[21]);
  if (argc > 3) {
    int32_t offset = atoi(argv[2]), count = atoi(argv[3]);
    static uint8_t buf[1 << 16];
    if (count > int32_t(sizeof buf)) count = sizeof buf;
    int32_t n = readTextAt(gViewer.textStart + offset, count, buf);
    printf("read: ");
    fwrite(buf, 1, size_t(n), stdout);
    printf("\n");
  }
  return 0;
}
