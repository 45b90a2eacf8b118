// The colour keys: next and previous text and background colours, and the header's.
// Records: reads and writes gViewer.textColor and backColor (origTextColor,
// origBackColor read).
#pragma once

// Text colours 0 to 15, backgrounds 0 to 7; never the same as the other colour.
void nextTextColor(void);
void previousTextColor(void);
void nextBackColor(void);
void previousBackColor(void);
void restoreDocumentColors(void);
