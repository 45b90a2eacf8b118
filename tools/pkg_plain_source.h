// vrn-pkg doc --plain: a plain UTF-8 text as the viewer's lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/pkg_markdown.h"

// Converts a plain UTF-8 text: braces literal, characters as in Markdown (their closest
// code page 437 form, or kept in UTF-8), tabs expanded to stops of 8, lines wider than
// style.wrap wrapped at a blank. 0, or -1 under style.strict when something had to change.
int convertPlainSource(const char* path, const uint8_t* src, size_t n, const MarkdownStyle& style,
                       std::vector<uint8_t>* text);
// True when the plain text would lose a letter or a character to code page 437.
bool plainNeedsUtf8(const char* path, const uint8_t* src, size_t n, const MarkdownStyle& style);
