// The document's own font on the console, and the way back to the standard one.
// Records: reads gDocument (the font section) into its own buffer; no viewer state.
#pragma once

// Reads the font section into the viewer's buffer.
void loadDocumentFont(void);
void setUserFont(void);
// The console puts back whatever font was active before the viewer loaded its own.
void restoreStandardFont(void);
