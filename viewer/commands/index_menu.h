// I: the document's index as a menu.
// Records: reads gViewer and the index through the store; writes gViewer.topOffset and
// the index position (indexFirst, indexCursorRow, indexSelected); borrows gScratch.
#pragma once

// May set topOffset to a chosen entry; the key loop counts the lines moved from savedTop
// and redraws, also after Esc.
void showIndexMenu(void);
