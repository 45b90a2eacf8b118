// A Markdown source into document text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/pkg_index.h"

// How a Markdown source is laid out: the wrap width in cells and the colours (console
// numbers 0-15, on the reader's background) of its parts.
struct MarkdownStyle {
  int wrap = 78;
  int headingColor = 14;    // yellow
  int emphasisColor = 11;   // light cyan
  int strongColor = 13;     // light magenta
  int codeColor = 10;       // light green
  int dimColor = 7;         // light grey: link addresses, images, quote bars, rules
  int background = 1;       // the text background, which no colour of a part may equal
  bool strict = false;      // what had to change is an error, not a warning
  bool report = true;       // the warnings written to standard error
  bool utf8 = false;        // the text is stored in UTF-8, every character as it is
  bool titleGiven = false;  // --title: no warning about a title taken from the text
  // The size of the pieces the source is parsed in, so that one piece's parse tree (some
  // 40 to 240 times its text) is held at a time; tests make it small.
  size_t pieceBytes = size_t(1) << 19;
};
// Converts a Markdown source (CommonMark with GitHub's tables, strikethrough, task lists,
// autolinks and footnotes, HTML read as a browser shows it) into document text
// (docs/markup.md). Every heading becomes an index entry, indented by its level; *title
// is the first level-1 heading, else the first heading (code page 437, "" when there is
// none). Any source converts: each kind of change is one warning on standard error,
// naming where it first happens, and a last line counts them. -1 only under
// style.strict when something had to change (the warnings then say "error").
int convertMarkdown(const char* path, const uint8_t* src, size_t n, const MarkdownStyle& style,
                    std::vector<uint8_t>* text, std::vector<PkgIndexEntry>* index, std::string* title);
// --encoding auto: true when code page 437 would cost the source its letters (another
// script transliterated) or a character ('?'), so that it is stored in UTF-8.
bool markdownNeedsUtf8(const char* path, const uint8_t* src, size_t n, const MarkdownStyle& style);
