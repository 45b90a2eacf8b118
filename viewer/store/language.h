// The viewer's interface texts, checked and decoded once at start-up.
// Records: reads gDocument; writes gLanguage.
#pragma once

#include "format/doc_format.h"

extern LanguageTable gLanguage;

enum LanguageVerdict {
  LANGUAGE_LOADED = 0,
  LANGUAGE_NO_DOCUMENT = 1,  // the file is missing or ends before the block
  LANGUAGE_CORRUPTED = 2,    // tag or sum wrong
};
// Fills gLanguage from the block after the header; the table is left as it was unless
// the verdict is LANGUAGE_LOADED.
int loadLanguageData(void);
// The fixed message the start-up prints for a failed verdict (line breaks included).
const char* languageVerdictMessage(int verdict);
