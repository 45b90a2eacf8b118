// vrn-pkg's language texts.
#pragma once

#include "format/doc_format.h"

// Language texts: the built-in English ones, and a NAME=TEXT file over them.
void defaultLanguage(LanguageTable* t);
// `path` may also name a shipped language (de, es, fr, ja, ru, zh) where no file of
// that name exists; ru, ja and zh need a UTF-8 document.
int loadLanguageFile(const char* path, LanguageTable* t, bool utf8 = false);
// The text of the shipped language `nameOrPath` names, or null for a file.
const char* languageFileText(const char* nameOrPath);
