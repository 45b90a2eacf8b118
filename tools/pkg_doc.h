// vrn-pkg doc and dump: the parts of the document builder shared between its files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/doc_format.h"
#include "format/text_marks.h"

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

// A raw text as it streams by: every line wider than the viewer lays out (137 cells)
// or longer than Up moves back across (270 bytes with its CR LF), warned about on
// standard error at the end. Line numbers from 1.
struct RawLineOver {
  int64_t line, cells, bytes;
};
struct RawLineScan {
  std::vector<RawLineOver> over;
  int64_t line, bytes, cells, widest;  // the line being read
  TextMarkFeed marks;                  // a mark the last piece cut
  bool afterCr;
};
void rawScanBegin(RawLineScan* s);
void rawScanFeed(RawLineScan* s, const uint8_t* data, size_t n);
// The lines over the limits, one message each, and their count. -1 under strict when
// there are any (the messages then say "error").
int rawScanEnd(RawLineScan* s, const char* source, bool strict);
// The same end without messages: the number of lines over the limits.
size_t rawScanLines(RawLineScan* s);

// The stored text as a person reads it (dump --text --utf8): inline codes removed,
// UTF-8, LF line ends. Fed in pieces; a code cut between two pieces is carried over.
struct PlainTextState {
  TextMarkFeed marks;  // a mark the last piece cut
  bool afterCr;        // the next byte is taken for the LF
};
void plainTextBegin(PlainTextState* s);
void plainTextFeed(PlainTextState* s, const uint8_t* p, size_t n, std::string* out);
void plainTextEnd(PlainTextState* s, std::string* out);

// Converts a marked-up UTF-8 source (docs/markup.md) into document text.
// 0, or -1 after one message naming path, line (and column) and problem.
int convertMarkup(const char* path, const uint8_t* src, size_t n, std::vector<uint8_t>* text,
                  std::vector<PkgIndexEntry>* index);

// How a Markdown source is laid out: the wrap width in cells and the colours (console
// numbers 0-15, on the reader's background) of its parts.
struct MarkdownStyle {
  int wrap = 78;
  int headingColor = 14;   // yellow
  int emphasisColor = 11;  // light cyan
  int strongColor = 13;    // light magenta
  int codeColor = 10;      // light green
  int dimColor = 7;        // light grey: link addresses, images, quote bars, rules
  int background = 1;      // the text background, which no colour of a part may equal
  bool strict = false;     // what had to change is an error, not a warning
  bool report = true;      // the warnings written to standard error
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

// The document keys' source: random, or with SOURCE_DATE_EPOCH set derived from the
// epoch and every byte mixed in (keyDrawMix, before the first draw), so that a build
// can be repeated byte for byte. keyDrawBegin: 0, or -1 after a message about a
// malformed SOURCE_DATE_EPOCH. keyDrawMixFile: the first length bytes of fd.
struct KeyDraw {
  bool derived;   // SOURCE_DATE_EPOCH is set
  uint64_t hash;  // of the epoch and the inputs; then the drawing state
};
int keyDrawBegin(KeyDraw* d);
void keyDrawMix(KeyDraw* d, const void* p, size_t n);
int keyDrawMixFile(KeyDraw* d, int fd, int64_t length, const char* path);
void keyDrawBytes(KeyDraw* d, void* out, size_t n);
