// Document sources: UTF-8 with a small brace markup, converted into the viewer's
// code page 437 text with CR LF line ends, inline codes and index entries.
#include "tools/pkg_markup.h"

#include <cstdio>
#include <cstring>

#include "format/doc_format.h"
#include "format/text_marks.h"
#include "platform/cp437.h"
#include "platform/unicode_text.h"
#include "tools/pkg_error.h"
#include "tools/pkg_index.h"

namespace {

constexpr int kMaxCells = kLineCellLimit;

// Bytes a text must never hold as characters: line ends, the end-of-line zero, the
// tab, and the byte the inline codes are built from.
bool reservedByte(int b) { return b == 0 || b == 9 || b == 10 || b == kCR || b == kMarkByte; }

std::string describeChar(uint32_t cp) {
  char buf[64];
  snprintf(buf, sizeof buf, "U+%04X", unsigned(cp));
  return buf;
}

}  // namespace

int textCharToCp437(uint32_t cp) {
  // U+0000 counts as a character without a form, not as the reserved zero byte.
  if (cp == 0) return -1;
  int b = unicodeToCp437(cp);
  if (b < 0) return -1;
  return reservedByte(b) ? -2 : b;
}

int utf8LineToCp437(const char* s, size_t n, std::string* out, int* column, std::string* what) {
  out->clear();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s);
  size_t i = 0;
  int col = 0;
  while (i < n) {
    col++;
    uint32_t cp;
    int used = decodeUtf8(p + i, n - i, &cp);
    if (used <= 0) {
      *column = col;
      *what = "invalid UTF-8";
      return -1;
    }
    int b = textCharToCp437(cp);
    if (b < 0) {
      *column = col;
      *what = b == -1 ? "character " + describeChar(cp) + " has no code page 437 form"
                      : "character " + describeChar(cp) + " is not allowed here";
      return -1;
    }
    out->push_back(char(b));
    i += size_t(used);
  }
  return 0;
}

int utf8LineToText(const char* s, size_t n, bool utf8, std::string* out, int* column, std::string* what) {
  if (!utf8) return utf8LineToCp437(s, n, out, column, what);
  out->clear();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s);
  int col = 0;
  for (size_t i = 0; i < n;) {
    col++;
    uint32_t cp;
    int used = decodeUtf8(p + i, n - i, &cp);
    if (used <= 0) {
      *column = col;
      *what = "invalid UTF-8";
      return -1;
    }
    // The bytes the viewer reads as line ends or inline codes.
    if (cp < 0x20 || cp == 0x7F || isTextMark(textMarkAt(p + i, n - i))) {
      *column = col;
      *what = "character " + describeChar(cp) + " is not allowed here";
      return -1;
    }
    out->append(s + i, size_t(used));
    i += size_t(used);
  }
  return 0;
}

std::string cp437ToUtf8String(const char* s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && s[i]; i++) {
    char buf[4];
    int len = cp437ToUtf8(uint8_t(s[i]), buf);
    out.append(buf, size_t(len));
  }
  return out;
}

namespace {

struct MarkupState {
  const char* path;
  int line;
  int column;  // of the character being looked at, 1-based
  int cells;
  int64_t lineStart;          // text offset of the current line
  bool afterLiteralCodeChar;  // the last byte written was text that joins a reset
  bool utf8;                  // the text is stored in UTF-8
};

int fail(const MarkupState& m, const std::string& problem, bool withColumn = true) {
  if (withColumn) pkgError("%s: line %d, column %d: %s", m.path, m.line, m.column, problem.c_str());
  else pkgError("%s: line %d: %s", m.path, m.line, problem.c_str());
  return -1;
}

// A colour letter of the source, as a colour for the mark; -1 when it is none. The
// source takes the capitals only.
int colorOfLetter(char c, bool background) {
  if (c >= 'a' && c <= 'f') return -1;
  int color = background ? colorChangeBackground(uint8_t(c)) : colorChangeForeground(uint8_t(c));
  return color == kMarkKeepsColor ? -1 : color;
}

void appendMark(std::vector<uint8_t>* text, const uint8_t* mark, int length) {
  text->insert(text->end(), mark, mark + length);
}

// The markup between '{' and '}' (exclusive); `body` is raw UTF-8 of the source.
int applyMarkup(MarkupState* m, const std::string& body, std::vector<uint8_t>* text,
                std::vector<PkgIndexEntry>* index) {
  uint8_t mark[kLongestMark];
  if (body == "#") {
    appendMark(text, mark, writeColorReset(mark, m->afterLiteralCodeChar));
  } else if (body == "!") {
    appendMark(text, mark, writeHiddenMark(mark));
  } else if (body.size() == 3 && body[0] == '#') {
    int fg = colorOfLetter(body[1], false), bg = colorOfLetter(body[2], true);
    if (fg == -1) return fail(*m, "colour change {" + body + "}: the text colour must be 0-9, A-F or @");
    if (bg == -1) return fail(*m, "colour change {" + body + "}: the background must be 0-7 or @");
    appendMark(text, mark, writeColorChange(mark, fg, bg));
  } else if (body.rfind("index ", 0) == 0 || body.rfind("index- ", 0) == 0) {
    bool target = body[5] == ' ';
    std::string raw = body.substr(target ? 6 : 7);
    std::string title, what;
    int col = 0;
    if (raw.empty()) return fail(*m, "index entry without a title");
    if (utf8LineToText(raw.data(), raw.size(), m->utf8, &title, &col, &what) != 0)
      return fail(*m, "index title: " + what);
    if (title.size() > size_t(kIndexTitleSize))
      return fail(*m, "index title is " + std::to_string(title.size()) + " characters; at most 50 fit");
    if (target && m->lineStart > INT32_MAX) return fail(*m, "index entry beyond 2 GiB of text");
    index->push_back(PkgIndexEntry{title, target ? int32_t(m->lineStart) : -1});
    return 0;  // writes nothing: the previous byte stays what it was
  } else {
    // Quoted only when short and plain, so that the message stays one readable line.
    bool plain = body.size() <= 30;
    for (char c : body) plain = plain && c >= 0x20 && c < 0x7F;
    return fail(
        *m, "unknown markup " + (plain ? "{" + body + "}" : std::string("in braces")) + " (a literal { is written {{)");
  }
  m->afterLiteralCodeChar = false;
  return 0;
}

}  // namespace

namespace {

// A line end in the source: CR LF in the text, once the line is within the limits.
int endMarkupLine(MarkupState* m, std::vector<uint8_t>* text) {
  if (m->cells > kMaxCells)
    return fail(*m, "line is " + std::to_string(m->cells) + " cells wide; at most 137 fit", false);
  // The viewer's Up looks back this far for a line start.
  int64_t bytes = int64_t(text->size()) - m->lineStart + 2;
  const int64_t limit = m->utf8 ? kUtf8LineBytes : kCp437LineBytes;
  if (bytes > limit)
    return fail(*m,
                "line is " + std::to_string(bytes) + " bytes long with its colour codes and CR LF; at most " +
                    std::to_string(limit) + " fit",
                false);
  text->push_back(kCR);
  text->push_back(kLF);
  m->line++;
  m->column = 1;
  m->cells = 0;
  m->lineStart = int64_t(text->size());
  m->afterLiteralCodeChar = false;
  return 0;
}

// A '{' at src[*i]: a literal brace ({{) or markup up to its '}'; *i moves past it.
int takeBrace(MarkupState* m, const uint8_t* src, size_t n, size_t* i, std::vector<uint8_t>* text,
              std::vector<PkgIndexEntry>* index) {
  size_t at = *i;
  if (at + 1 < n && src[at + 1] == '{') {
    text->push_back('{');
    m->afterLiteralCodeChar = false;
    m->cells++;
    m->column += 2;
    *i = at + 2;
    return 0;
  }
  size_t j = at + 1;
  while (j < n && src[j] != '}' && src[j] != '\n' && src[j] != '\r') j++;
  if (j >= n || src[j] != '}') return fail(*m, "markup { is not closed on its line (a literal { is written {{)");
  std::string body(reinterpret_cast<const char*>(src + at + 1), j - at - 1);
  if (applyMarkup(m, body, text, index) != 0) return -1;
  // Columns count characters, as an editor shows them.
  for (size_t k = at; k <= j; k++)
    if ((src[k] & 0xC0) != 0x80) m->column++;
  *i = j + 1;
  return 0;
}

// A character beyond ASCII at src[*i], in its code page 437 byte; *i moves past it.
int takeCharacter(MarkupState* m, const uint8_t* src, size_t n, size_t* i, std::vector<uint8_t>* text) {
  uint32_t cp;
  int used = decodeUtf8(src + *i, n - *i, &cp);
  if (used <= 0) return fail(*m, "invalid UTF-8");
  if (m->utf8) {
    if (cp < 0xA0) return fail(*m, "character " + describeChar(cp) + " is not allowed in a document");
    text->insert(text->end(), src + *i, src + *i + used);
    m->afterLiteralCodeChar = false;
    m->cells += unicodeCellWidth(cp);
    m->column++;
    *i += size_t(used);
    return 0;
  }
  int b = textCharToCp437(cp);
  if (b == -1) return fail(*m, "character " + describeChar(cp) + " has no code page 437 form");
  if (b == -2) return fail(*m, "character " + describeChar(cp) + " is not allowed in a document");
  text->push_back(uint8_t(b));
  m->afterLiteralCodeChar = false;
  m->cells++;
  m->column++;
  *i += size_t(used);
  return 0;
}

}  // namespace

int convertMarkup(const char* path, const uint8_t* src, size_t n, std::vector<uint8_t>* text,
                  std::vector<PkgIndexEntry>* index, bool utf8) {
  text->clear();
  text->reserve(n + n / 16);
  MarkupState m{path, 1, 1, 0, 0, false, utf8};
  size_t i = 0;
  if (n >= 3 && src[0] == 0xEF && src[1] == 0xBB && src[2] == 0xBF) i = 3;  // byte order mark
  while (i < n) {
    uint8_t c = src[i];
    if (c >= 0x20 && c < 0x7F && c != '{') {  // plain ASCII, the common case
      text->push_back(c);
      m.afterLiteralCodeChar = joinsColorReset(c);
      m.cells++;
      m.column++;
      i++;
      continue;
    }
    if (c == '\n') {
      if (endMarkupLine(&m, text) != 0) return -1;
      i++;
    } else if (c == '\r') {
      if (i + 1 >= n || src[i + 1] != '\n') return fail(m, "carriage return without a line feed");
      if (endMarkupLine(&m, text) != 0) return -1;
      i += 2;
    } else if (c == '\t') {
      text->push_back(9);
      m.afterLiteralCodeChar = false;
      m.cells += 8;
      m.column++;
      i++;
    } else if (c == '{') {
      if (takeBrace(&m, src, n, &i, text, index) != 0) return -1;
    } else if (takeCharacter(&m, src, n, &i, text) != 0) {
      return -1;
    }
  }
  if (m.cells > kMaxCells) return fail(m, "line is " + std::to_string(m.cells) + " cells wide; at most 137 fit", false);
  return 0;
}
