// J: jump to a page typed on the status row.
// Records: reads gViewer and gLanguage; writes gViewer.topOffset and topLine; borrows
// gScratch.lineText and screenSave.
#pragma once

// Asks for a page number and, when the text has that page, sets topOffset and topLine
// to its first line; Esc, an empty field, a page out of range or a line the text does
// not reach leave both alone, without a message. The status row is put back; the key
// loop redraws afterwards.
void jumpToPage(void);
