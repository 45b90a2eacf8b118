// vrn-pkg's language texts.
#pragma once

#include "format/doc_format.h"

// Language texts: the built-in English ones, and a NAME=TEXT file over them.
void defaultLanguage(LanguageTable* t);
int loadLanguageFile(const char* path, LanguageTable* t);
