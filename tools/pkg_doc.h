// vrn-pkg doc and dump: the parts of the document builder shared between its files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "docformat/doc_format.h"

struct PkgIndexEntry {
  std::string title;  // code page 437, at most 50 bytes
  int32_t offset;     // relative to the text start, or -1
};

// UTF-8 -> code page 437 for one line of text (a title, a language text). Bytes that
// the viewer reads as line ends or inline codes are refused. 0, or -1 with *column the
// 1-based character position of the offending character or invalid UTF-8 sequence, and
// *what a short description.
int utf8LineToCp437(const char* s, size_t n, std::string* out, int* column, std::string* what);
// One character of a document's text: its code page 437 byte, -1 when the code page
// lacks it, -2 when its byte is one the viewer reads as a line end or an inline code.
int textCharToCp437(uint32_t codePoint);
// Code page 437 -> UTF-8 for messages and the dump.
std::string cp437ToUtf8String(const char* s, size_t n);

// Lines of a small UTF-8 text file (a language or an index file): a leading byte
// order mark is skipped; LF or CR LF ends a line.
struct TextFileLines {
  const std::vector<uint8_t>* data;
  size_t pos;
  int line;  // number of the line last returned
};
void textLinesBegin(TextFileLines* t, const std::vector<uint8_t>* data);
bool textLinesNext(TextFileLines* t, std::string* text);

// A raw text as it streams by: the first line wider than the viewer lays out (137
// cells) and the first that Down cannot move past (4000 bytes or more up to its CR),
// warned about on standard error at the end. Line numbers from 1; 0 for none.
struct RawLineScan {
  int64_t wideLine, wideCells;
  int64_t longLine, longBytes;
  int64_t line, bytes, cells, widest;  // the line being read
  int letters;                         // colour letters still to pass
  uint8_t held;                        // a byte that may open a two-byte code
  bool afterCr;
};
void rawScanBegin(RawLineScan* s);
void rawScanFeed(RawLineScan* s, const uint8_t* data, size_t n);
void rawScanEnd(RawLineScan* s, const char* source);

// Converts a marked-up UTF-8 source (docs/markup.md) into document text.
// 0, or -1 after one message naming path, line (and column) and problem.
int convertMarkup(const char* path, const uint8_t* src, size_t n, std::vector<uint8_t>* text,
                  std::vector<PkgIndexEntry>* index);

// How a Markdown source is laid out: the wrap width in cells and the colours (console
// numbers 0-15, on the reader's background) of its parts.
struct MarkdownStyle {
  int wrap = 78;
  int headingColour = 14;   // yellow
  int emphasisColour = 11;  // light cyan
  int strongColour = 13;    // light magenta
  int codeColour = 10;      // light green
  int dimColour = 7;        // light grey: link addresses, images, quote bars, rules
  bool replace = false;     // characters outside code page 437 become '?' with a warning
};
// Converts a CommonMark source (with tables) into document text (docs/markup.md);
// headings of levels 1 to 3 become index entries, *title the first level-1 heading
// (code page 437, "" when there is none). 0, or -1 after one message naming path and
// line (and column); warnings go to standard error as well.
int convertMarkdown(const char* path, const uint8_t* src, size_t n, const MarkdownStyle& style,
                    std::vector<uint8_t>* text, std::vector<PkgIndexEntry>* index, std::string* title);

// Language texts: the built-in English ones, and a NAME=TEXT file over them.
void defaultLanguage(LanguageTable* t);
int loadLanguageFile(const char* path, LanguageTable* t);

// A 256-glyph 8x16 font: PSF1, PSF2 or 4096 raw bytes. 0 or -1 after a message.
int loadFontFile(const char* path, uint8_t* font4096);

// The index of a raw document: lines OFFSET<TAB>TITLE. Offsets are checked against
// the text (textFd at textBase holds textLength bytes): -1, or a line start.
int loadIndexFile(const char* path, int textFd, int64_t textBase, int64_t textLength,
                  std::vector<PkgIndexEntry>* index);

// Document password (printable ASCII, 1 to 50 characters) into a zero-filled 51-byte
// buffer: the first line of a file, or asked twice on the terminal with masked entry.
int readPasswordFile(const char* path, char* password51);
int askPassword(char* password51);
