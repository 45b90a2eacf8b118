#include "viewer/screen/document_font.h"

#include <cstdint>

#include "console/screen.h"
#include "docformat/doc_format.h"
#include "viewer/store/doc_reader.h"

namespace {

uint8_t fontBuffer[kFontSize];

}  // namespace

void loadDocumentFont(void) { readDocumentFont(fontBuffer); }

void setUserFont(void) { screenLoadFont(fontBuffer); }

void restoreStandardFont(void) { screenRestoreFont(); }
