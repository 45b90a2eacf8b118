/*
 * Keeps one font buffer for the viewer: loadDocumentFont fills it from the document, and
 * setUserFont loads it from there.
 */
#include "viewer/screen/document_font.h"

#include <cstdint>

#include "format/doc_format.h"
#include "platform/screen.h"
#include "viewer/store/doc_reader.h"

namespace {

uint8_t gFontBuffer[kFontSize];

}  // namespace

void loadDocumentFont(void) { readDocumentFont(gFontBuffer); }

void setUserFont(void) { screenLoadFont(gFontBuffer); }

void restoreStandardFont(void) { screenRestoreFont(); }
