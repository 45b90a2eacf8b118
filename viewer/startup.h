// The viewer from its entry to the first page, and on into the key loop.
// Records: fills gDocument, gLanguage and gViewer (through takeDocumentHeader and
// fillFirstWindow); writes topOffset, topLine, screenRows, tallMode, columnShift.
#pragma once
#include "platform/screen.h"

// The whole program: self-check, own path, start-up, key loop, exit. Exit status.
int viewerMain(void);
// Start-up and key loop for the file in gDocument.path with the block at
// gDocument.documentOffset. 0 after Esc, 1 for a failure (its message already printed).
int viewerRun(ScreenBackendKind kind, int headlessRows);
// The start-up alone, up to the state the key loop begins from (bars drawn). 0, or 1
// after a failure's message; the full screen is open only after 0. With standard
// output no terminal (SCREEN_TERMINAL) the text went there instead: kViewerPrinted.
inline constexpr int kViewerPrinted = -1;
int viewerStart(ScreenBackendKind kind, int headlessRows);
// The text as a reader prints it (format/plain_text.h) to standard output, for a
// document marked printable and without a password; else one line on standard error
// says why. 0 when the whole text was written, else 1.
int writePlainText(void);

// Asks for the document password on the console; 0 when it matches, else 1 after the
// wrong-password message.
int checkDocumentPassword(void);
void showStartNotice(void);
