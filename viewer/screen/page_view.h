// The viewer's screen: title and status bars, the text rows and the page counter.
// Records: reads gViewer, gDocument's title and gLanguage; writes gViewer.pageWindow
// and searchHit; borrows gScratch.lineCells and lineText.
#pragma once
#include <cstdint>

void drawBars(void);
void drawPage(void);
// Step one of drawPage alone: pageWindow from topOffset, zero behind what was read.
// Returns the bytes read.
int32_t loadPageWindow(void);
// Debug builds: asserts that pageWindow holds what loadPageWindow would read at
// topOffset (the contract in viewer_state.h); the state is left as it was.
void checkPageWindow(void);
// Page number of topLine and number of pages, as the page counter shows them.
int32_t currentPage(void);
int32_t pageCount(void);
