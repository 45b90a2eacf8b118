// Alt+P and Ctrl+P: the document to the printer, whole or a range of pages.
// Records: reads gViewer and gLanguage; writes no lasting field; borrows gScratch
// (scanBuffer, lineText, screenSave).
#pragma once

// pageRange false for the whole text (Alt+P), true to ask for pages (Ctrl+P). Restores
// the screen itself; the loop does not redraw. Reached only when DOC_PRINT is set.
void printDocument(bool pageRange);
// The first ready port of 0, 1, 2, or -1.
int findReadyPrinter(void);
