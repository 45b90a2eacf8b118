#include "tools/markdown_layout.h"

#include <strings.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "format/doc_format.h"
#include "format/text_marks.h"
#include "platform/cp437.h"
#include "platform/unicode_text.h"
#include "tools/pkg_markup.h"

namespace {

constexpr uint8_t kQuoteBar = 0xB3;     // │
constexpr uint8_t kRuleThin = 0xC4;     // ─
constexpr uint8_t kRuleDouble = 0xCD;   // ═
constexpr uint8_t kArrow = 0x1A;        // →, the mark of a folded line's continuation
constexpr uint8_t kHeadingMark = 0xFE;  // ■ before a heading of level 3 to 6
// A table whose columns would be narrower than this at the wrap width is laid out up to
// the viewer's width instead, to be read with the sideways keys.
constexpr int kNarrowColumn = 8;
// The containers' prefixes never take more than this, so that text always has room.
constexpr int kMaxPrefixCells = kMaxCells - kMinContent - 4;
// With a prefix of 120 bytes, contentBytes still leaves 270 - 2 - 120 - 4 = 144 bytes for the
// text.
constexpr int kMaxPrefixBytes = 120;

// Bytes of atoms as written from a line start (the reader's colours).
int bytesOf(const Atoms& line, bool utf8) {
  int n = 0, color = kTextColor;
  for (const Atom& a : line) {
    if (a.color != color) {
      n += kColorChangeLength;
      color = a.color;
    }
    n += atomBytes(a, utf8);
  }
  return n;
}

// The Unicode character a code page 437 atom stands for in a UTF-8 text: ASCII and the
// TAB as they are, the glyphs of the other bytes as their characters.
uint32_t glyphOf(uint8_t b) { return (b >= 0x20 && b < 0x80) || b == 9 ? b : kCp437ToUnicode[b]; }

// Characters no line starts with (closing punctuation, small kana, the prolonged sound
// mark) and none ends with (opening brackets), in Japanese and Chinese line breaking.
bool startsNoLine(uint32_t c) {
  static const char32_t kNoStart[] =
      U"、。，．・：；？！ー」』）】〕〉》｝〟’”…‥ゝゞヽヾぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ"
      U"！），．：；？］｝～｣､･)]}.,;:!?%";
  for (char32_t k : kNoStart)
    if (k && k == c) return true;
  return false;
}
bool endsNoLine(uint32_t c) {
  static const char32_t kNoEnd[] = U"「『（【〔〈《｛〝‘“（［｛｢([{";
  for (char32_t k : kNoEnd)
    if (k && k == c) return true;
  return false;
}
bool isWideAtom(const Atom& a) { return a.utf8Bytes > 0 && unicodeCellWidth(a.ch) == 2; }
// A line may break between two characters of a word when one of them is wide.
bool breaksBetween(const Atom& x, const Atom& y) {
  if (!isWideAtom(x) && !isWideAtom(y)) return false;
  return !startsNoLine(y.ch) && !endsNoLine(x.ch);
}

std::string utf8Of(uint32_t cp) {
  char u[4];
  return std::string(u, size_t(encodeUtf8(cp, u)));
}

// How a warning shows one character and its form.
std::string describeForm(uint32_t cp, FormKind kind, const std::string& form) {
  char code[16];
  snprintf(code, sizeof code, "U+%04X", unsigned(cp));
  // Control characters are named by their code alone, as they would spoil the warning's own line
  // if quoted.
  bool printable = kind != FORM_DROPPED && kind != FORM_INVALID && cp >= 0x20;
  std::string s = printable ? "\"" + utf8Of(cp) + "\" (" + code + ")" : std::string(code);
  if (kind == FORM_DROPPED) return s + " left out";
  return s + " written as \"" + cp437ToUtf8String(form.data(), form.size()) + "\"";
}

// Prefers the exact place recorded in firstAt. Without one, the caller's line is used with column
// 0.
void noteCharacter(Md* m, uint32_t cp, int line) {
  std::string form;
  FormKind kind = cp437FormOf(cp, &form);
  if (kind == FORM_SAME) return;
  int l = line, c = 0;
  auto at = m->firstAt.find(cp);
  if (at != m->firstAt.end()) {
    l = at->second.first;
    c = at->second.second;
  }
  // The change kinds for characters follow FormKind's order without FORM_SAME, which returned
  // above, hence the minus one. A new kind in either enum must keep the two in step.
  noteChange(m, ChangeKind(kind - 1), l, c, kind == FORM_INVALID ? std::string() : describeForm(cp, kind, form));
}

void writeLine(Md* m, const Atoms& all, bool blank) {
  int color = kTextColor;
  for (const Atom& a : all) {
    if (a.color != color) {
      // Always the four-byte form: a two-byte reset after a literal '!' or '#' would be
      // read as another code.
      uint8_t mark[kLongestMark];
      int length = writeColorChange(mark, a.color == kTextColor ? kMarkOwnColor : a.color & 15, kMarkOwnColor);
      m->text->insert(m->text->end(), mark, mark + length);
      color = a.color;
    }
    if (!m->style->utf8) {
      m->text->push_back(uint8_t(a.ch));
      continue;
    }
    char u[4];
    int n = encodeUtf8(a.utf8Bytes ? a.ch : glyphOf(uint8_t(a.ch)), u);
    m->text->insert(m->text->end(), u, u + n);
  }
  m->text->push_back(kCR);
  m->text->push_back(kLF);
  m->lastBlank = blank;
}

// The containers' prefix for the next line, cut to leave text its room.
Atoms currentPrefix(const Md* m, bool blank, bool* cut) {
  Atoms p;
  for (const Level& l : m->levels) {
    const Atoms& a = l.firstPending && !blank ? l.first : l.rest;
    p.insert(p.end(), a.begin(), a.end());
  }
  *cut = false;
  while (!p.empty() && (cellsOf(p) > kMaxPrefixCells || bytesOf(p, m->style->utf8) > kMaxPrefixBytes)) {
    p.pop_back();
    *cut = true;
  }
  return p;
}

// A folded piece ends at its last blank, or after one of , ; ( ) | \, within its last
// kFoldLookBack cells; inside a word only where there is none. Cuts *piece there and
// returns how many atoms went back to the next piece.
constexpr int kFoldLookBack = 20;
size_t foldBack(Atoms* piece, size_t floor) {
  int cells = 0;
  for (size_t k = piece->size(); k > floor + 1 && cells < kFoldLookBack; k--) {
    const Atom& a = (*piece)[k - 1];
    uint8_t c = a.utf8Bytes == 0 ? uint8_t(a.ch) : 0;
    if (c == ' ' || (c != 0 && strchr(",;()|\\", c))) {
      size_t back = piece->size() - k;
      piece->resize(k);
      return back;
    }
    cells += atomCells((*piece)[k - 1]);
  }
  return 0;
}

// A heading's title names an image (a logo as the heading) by its alt text alone.
std::string imagesAsAltText(std::string title) {
  for (size_t at; (at = title.find("[image")) != std::string::npos;) {
    size_t end = title.find(']', at);
    if (end == std::string::npos) break;
    size_t alt = title.compare(at, 8, "[image: ") == 0 ? at + 8 : end;
    title.replace(at, end + 1 - at, title.substr(alt, end - alt));
  }
  size_t lead = title.find_first_not_of(' ');
  return lead == std::string::npos ? std::string() : title.substr(lead);
}

}  // namespace

int atomCells(const Atom& a) {
  if (a.utf8Bytes == 0) return a.ch == 9 ? 8 : 1;
  return unicodeCellWidth(a.ch);
}

int atomBytes(const Atom& a, bool utf8) {
  if (a.utf8Bytes > 0) return a.utf8Bytes;
  if (!utf8) return 1;
  char u[4];
  return encodeUtf8(glyphOf(uint8_t(a.ch)), u);
}

int lineByteLimit(const Md* m) { return m->style->utf8 ? kUtf8LineBytes : kCp437LineBytes; }

void appendAtomText(const Atom& a, bool utf8, std::string* out) {
  if (!utf8) {
    out->push_back(char(a.ch));
    return;
  }
  char u[4];
  out->append(u, size_t(encodeUtf8(a.utf8Bytes ? a.ch : glyphOf(uint8_t(a.ch)), u)));
}

int cellsOf(const Atoms& line) {
  int n = 0;
  for (const Atom& a : line) n += atomCells(a);
  return n;
}

void noteChange(Md* m, ChangeKind kind, int line, int column, const std::string& what) {
  Change& c = m->changes[kind];
  // Later changes of the same kind only raise the count; the place and wording stay those of the
  // first one noted.
  if (c.count++ == 0) {
    c.line = line;
    c.column = column;
    c.what = what;
  }
}

void appendUtf8(Md* m, const char* s, size_t n, int color, bool keepBlanks, int line, Atoms* out) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s);
  int8_t col = int8_t(color);
  const Atom blank{' ', col, keepBlanks ? ATOM_CHAR : ATOM_SPACE};
  size_t i = 0;
  std::vector<uint32_t> run;
  // A spaced run (Han, kana) that ended the last piece of text owes a blank to this one.
  bool owed = m->blankOwed;
  m->blankOwed = false;
  auto payOwed = [&](uint32_t next) {
    if (owed && !out->empty() && out->back().ch != ' ' && takesRunBlank(next)) out->push_back(blank);
    owed = false;
  };
  while (i < n) {
    uint8_t c = p[i];
    if (c > 0x20 && c < 0x7F) {
      if (owed) payOwed(c);
      if (isalpha(c)) m->letters++;
      out->push_back(Atom{c, col, ATOM_CHAR});
      i++;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      owed = false;
      if (keepBlanks && c != '\n' && c != '\r') out->push_back(Atom{c, col, ATOM_CHAR});
      else out->push_back(Atom{' ', col, ATOM_SPACE});
      i++;
      continue;
    }
    uint32_t cp;
    int used = decodeUtf8(p + i, n - i, &cp);
    if (used <= 0) {
      cp = 0xFFFD;
      used = 1;
    }
    if (cp == 0xA0) {  // a blank where no line breaks
      owed = false;
      out->push_back(Atom{' ', col, ATOM_CHAR});
      i += size_t(used);
      continue;
    }
    if (m->style->utf8) {
      i += size_t(used);
      // Every character as it is; only the invisible ones that would upset a line
      // (controls, format characters but the joiners) are left out.
      bool invisible = cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0xAD ||
                       (unicodeCellWidth(cp) == 0 && !unicodeIsMark(cp) && cp != 0x200C && cp != 0x200D);
      if (invisible) {
        noteChange(m, CHANGE_DROPPED, line, 0, "");
        continue;
      }
      if (cp == 0xFFFD) noteChange(m, CHANGE_INVALID, line, 0, "");
      out->push_back(Atom{cp, col, ATOM_CHAR, uint8_t(used)});
      continue;
    }
    if (hasCp437Form(cp) && !joinsItsWord(cp)) {
      if (owed) payOwed(cp);
      if (u_isalpha(UChar32(cp))) m->letters++;
      out->push_back(Atom{uint8_t(unicodeToCp437(cp)), col, ATOM_CHAR});
      i += size_t(used);
      continue;
    }
    // A run of characters that need a form (and the Greek letters among them), taken
    // together so that a word is transliterated in its context.
    run.clear();
    bool needsForm = false;
    while (i < n) {
      uint32_t r;
      int u = decodeUtf8(p + i, n - i, &r);
      if (u <= 0) {
        r = 0xFFFD;
        u = 1;
      }
      bool plain = (r >= 0x20 && r < 0x7F) || r == '\t' || r == '\n' || r == '\r';
      if (plain || r == 0xA0 || (hasCp437Form(r) && !joinsItsWord(r))) break;
      if (!hasCp437Form(r)) needsForm = true;
      run.push_back(r);
      i += size_t(u);
    }
    for (uint32_t r : run)
      if (u_isalpha(UChar32(r))) {
        m->letters++;
        if (hasCp437Form(r)) continue;
        m->transliterated++;
        UErrorCode err = U_ZERO_ERROR;
        m->scripts[int(uscript_getScript(UChar32(r), &err))]++;
      }
    if (!needsForm) {
      owed = false;
      for (uint32_t r : run) out->push_back(Atom{uint8_t(unicodeToCp437(r)), col, ATOM_CHAR});
      continue;
    }
    for (uint32_t r : run)
      if (!hasCp437Form(r)) noteCharacter(m, r, line);
    std::string form;
    RunEdges edges;
    cp437FormOfRun(run.data(), run.size(), &form, &edges);
    if (form.empty()) continue;
    bool before = edges.spaceBefore || owed;
    if (before && !out->empty() && out->back().kind == ATOM_CHAR && form[0] != ' ' &&
        (out->back().ch >= 0x80 || takesRunBlank(out->back().ch)))
      out->push_back(blank);
    for (char f : form) out->push_back(f == ' ' ? blank : Atom{uint8_t(f), col, ATOM_CHAR});
    owed = edges.spaceAfter;
  }
  m->blankOwed = owed;
}

// Copies bytes up to the terminating zero with no conversion, so the text must already be valid in
// the code page.
void appendAscii(const char* s, int color, Atoms* out) {
  for (; *s; s++)
    out->push_back(*s == ' ' ? Atom{' ', int8_t(color), ATOM_SPACE} : Atom{uint8_t(*s), int8_t(color), ATOM_CHAR});
}

// Applies the same cell limit as currentPrefix but not its byte limit. Where bytes force a deeper
// cut, this reports more cells than are written and the text is wrapped narrower.
int prefixCells(const Md* m) {
  int n = 0;
  for (const Level& l : m->levels) n += cellsOf(l.firstPending ? l.first : l.rest);
  return n < kMaxPrefixCells ? n : kMaxPrefixCells;
}

// The answer can change once a line is written, because a pending first prefix may differ in width
// from the later one. With a wrap of 80 and 75 prefix cells, the 5 left are raised to kMinContent,
// 10.
int contentWidth(const Md* m) {
  int w = m->style->wrap - prefixCells(m);
  return w < kMinContent ? kMinContent : w;
}

int contentBytes(const Md* m) {
  bool cut = false;
  Atoms p = currentPrefix(m, false, &cut);
  return lineByteLimit(m) - 2 - bytesOf(p, m->style->utf8) - kColorChangeLength;
}

void emitLine(Md* m, const Atoms& content, int sourceLine, bool blank, ChangeKind kind, int foldCells) {
  bool cut = false;
  Atoms first = currentPrefix(m, blank, &cut);
  if (!blank)
    for (Level& l : m->levels) l.firstPending = false;
  if (cut) noteChange(m, CHANGE_NESTING, sourceLine, 0, "indentation cut to leave the text room");
  size_t firstCells = size_t(cellsOf(first));
  Atoms all = first;
  all.insert(all.end(), content.begin(), content.end());
  while (!all.empty() && all.back().ch == ' ') all.pop_back();
  int limit = int(firstCells) + foldCells;
  if (limit > kMaxCells) limit = kMaxCells;
  const bool utf8 = m->style->utf8;
  const int byteLimit = lineByteLimit(m) - 2;
  if (cellsOf(all) <= limit && bytesOf(all, utf8) <= byteLimit) {
    writeLine(m, all, blank);
    return;
  }
  // Folded: the first piece after the first prefix, the others after the containers'
  // prefix and a continuation mark.
  noteChange(m, kind, sourceLine, 0, "");
  Atoms rest = currentPrefix(m, true, &cut);
  rest.insert(rest.end(),
              {Atom{' ', kTextColor, ATOM_CHAR}, Atom{' ', kTextColor, ATOM_CHAR},
               Atom{kArrow, int8_t(m->style->dimColor), ATOM_CHAR}, Atom{' ', int8_t(m->style->dimColor), ATOM_CHAR}});
  size_t i = first.size() <= all.size() ? first.size() : all.size();
  Atoms piece = first;
  // Where the piece's content begins: a fold never leaves the indentation alone.
  size_t floor = i;
  while (floor < all.size() && all[floor].ch == ' ') floor++;
  while (true) {
    int cells = cellsOf(piece), bytes = bytesOf(piece, utf8);
    int color = piece.empty() ? kTextColor : piece.back().color;
    bool took = false;
    while (i < all.size()) {
      const Atom& a = all[i];
      int b = atomBytes(a, utf8) + (a.color != color ? kColorChangeLength : 0);
      // A wide character never straddles the limit, and a mark stays with its base.
      bool mark = a.utf8Bytes > 0 && atomCells(a) == 0;
      if (took && !mark && (cells + atomCells(a) > limit || bytes + b > byteLimit)) break;
      piece.push_back(a);
      cells += atomCells(a);
      bytes += b;
      color = a.color;
      took = true;
      i++;
    }
    if (i < all.size() && all[i].ch != ' ') i -= foldBack(&piece, floor);
    while (!piece.empty() && piece.back().ch == ' ') piece.pop_back();
    writeLine(m, piece, false);
    while (i < all.size() && all[i].ch == ' ') i++;  // the blank the line folded at
    if (i >= all.size()) break;
    piece = rest;
    floor = rest.size();
  }
}

void blankLine(Md* m) {
  // Keeps blank lines from doubling or opening the text, so blocks can ask for one freely. Inside
  // a quote the line still shows its bar, yet counts as blank.
  if (m->lastBlank || m->text->empty()) return;
  emitLine(m, Atoms(), 0, true);
}

void wrapAtoms(const Atoms& in, int width, int bytes, bool utf8, std::vector<Atoms>* lines, bool* broke,
               size_t* openFrom) {
  lines->clear();
  Atoms line;
  int lineCells = 0, lineBytes = 0;
  size_t i = 0, lineFrom = 0;
  bool forced = false;  // the last thing was a forced break
  auto endLine = [&](size_t next) {
    lines->push_back(line);
    line.clear();
    lineCells = 0;
    lineBytes = 0;
    lineFrom = next;
  };
  // A line's first atom may need a colour code; later ones where the colour changes.
  auto cost = [&](const Atom& a) {
    return atomBytes(a, utf8) + (line.empty() || a.color != line.back().color ? kColorChangeLength : 0);
  };
  bool glued = false;  // the word to come follows the last one without a blank
  while (i < in.size()) {
    const Atom& a = in[i];
    if (a.kind == ATOM_BREAK) {
      endLine(i + 1);
      forced = true;
      i++;
      continue;
    }
    if (a.kind == ATOM_SPACE) {
      glued = false;
      i++;
      continue;
    }
    size_t j = i;
    int wordCells = 0, wordBytes = 0;
    int8_t prev = -2;
    while (j < in.size() && in[j].kind == ATOM_CHAR) {
      if (j > i && breaksBetween(in[j - 1], in[j])) break;
      wordCells += atomCells(in[j]);
      wordBytes += atomBytes(in[j], utf8) + (in[j].color != prev ? kColorChangeLength : 0);
      prev = in[j].color;
      j++;
    }
    forced = false;
    int gap = glued ? 0 : 1;
    if (lineCells > 0 && lineCells + gap + wordCells <= width && lineBytes + gap + wordBytes <= bytes) {
      if (gap) {
        line.push_back(Atom{' ', line.back().color, ATOM_CHAR});
        lineCells++;
        lineBytes++;
      }
    } else if (lineCells > 0) {
      endLine(i);
    } else if (line.empty()) {
      lineFrom = i;
    }
    glued = j < in.size() && in[j].kind == ATOM_CHAR;
    if (wordCells > width || wordBytes > bytes) *broke = true;
    for (; i < j; i++) {
      int c = atomCells(in[i]);
      if (lineCells > 0 && c > 0 && (lineCells + c > width || lineBytes + cost(in[i]) > bytes)) endLine(i);
      lineBytes += cost(in[i]);
      line.push_back(in[i]);
      lineCells += c;
    }
  }
  if (openFrom) {
    *openFrom = line.empty() && !forced ? in.size() : lineFrom;
    if (forced) *openFrom = in.size();
    return;
  }
  if (!line.empty() || lines->empty() || forced) lines->push_back(line);
}

void emitWrapped(Md* m, const Atoms& atoms, int sourceLine, size_t* firstLineStart, int* widest) {
  std::vector<Atoms> lines;
  bool broke = false;
  wrapAtoms(atoms, contentWidth(m), contentBytes(m), m->style->utf8, &lines, &broke);
  if (broke) noteChange(m, CHANGE_WORD_BROKEN, sourceLine, 0, "");
  if (firstLineStart) *firstLineStart = m->text->size();
  if (widest) *widest = 0;
  for (const Atoms& l : lines) {
    if (widest && cellsOf(l) > *widest) *widest = cellsOf(l);
    emitLine(m, l, sourceLine);
  }
}

void emitHeading(Md* m, const Atoms& atoms, int level, int line) {
  std::string title;
  for (const Atom& a : atoms) {
    if (a.kind == ATOM_CHAR && a.ch != ' ' && a.ch != 9) appendAtomText(a, m->style->utf8, &title);
    else if (!title.empty() && title.back() != ' ') title += ' ';
  }
  title = imagesAsAltText(title);
  while (!title.empty() && title.back() == ' ') title.pop_back();
  if (title.empty()) return;  // an empty heading shows nothing and leads nowhere
  blankLine(m);
  size_t start = 0;
  int widest = 0;
  // Levels 3 to 6 stand apart from strong text by a marker, in print as well.
  bool marked = level >= 3;
  if (marked) {
    Level l;
    l.firstPending = true;
    l.first = {Atom{kHeadingMark, int8_t(m->style->headingColor), ATOM_CHAR},
               Atom{' ', int8_t(m->style->headingColor), ATOM_CHAR}};
    l.rest.assign(2, Atom{' ', kTextColor, ATOM_CHAR});
    m->levels.push_back(l);
  }
  emitWrapped(m, atoms, line, &start, &widest);
  if (marked) m->levels.pop_back();
  if (start <= size_t(INT32_MAX)) m->headings.push_back(Heading{title, int32_t(start), level});
  if (level <= 2) {
    Atoms rule(size_t(widest), Atom{level == 1 ? kRuleDouble : kRuleThin, int8_t(m->style->headingColor), ATOM_CHAR});
    emitLine(m, rule, line);
  }
}

namespace {

// Each column's widest line unwrapped (at least 1); every row gets all the columns.
std::vector<int> naturalWidths(std::vector<TableRow>& rows, size_t columns) {
  std::vector<int> natural(columns, 1);
  for (TableRow& row : rows) {
    row.cells.resize(columns);
    for (size_t c = 0; c < columns; c++) {
      std::vector<Atoms> one;
      bool broke = false;
      wrapAtoms(row.cells[c], INT_MAX / 2, INT_MAX / 2, false, &one, &broke);
      for (const Atoms& l : one) natural[c] = cellsOf(l) > natural[c] ? cellsOf(l) : natural[c];
    }
  }
  return natural;
}

// The widths under the highest ceiling over the widest columns at which the table
// fits `room` (at least 1).
std::vector<int> fittedWidths(const std::vector<int>& natural, int room) {
  auto narrowed = [&](int ceiling) {
    long sum = 0;
    for (int w : natural) sum += w < ceiling ? w : ceiling;
    return sum;
  };
  int lo = 1, hi = 1;
  for (int w : natural) hi = w > hi ? w : hi;
  while (lo < hi) {
    // Rounded up: with hi one above lo, rounding down would give mid == lo and the search would
    // never end.
    int mid = lo + (hi - lo + 1) / 2;
    if (narrowed(mid) <= room) lo = mid;
    else hi = mid - 1;
  }
  std::vector<int> width = natural;
  for (int& w : width) w = w < lo ? w : lo;
  return width;
}

// Lines are folded at `fold` cells, the content width where the table starts.
void emitTableBorder(Md* m, const std::vector<int>& width, uint8_t left, uint8_t mid, uint8_t right, int line,
                     int fold) {
  Atoms b{Atom{left, kTextColor, ATOM_CHAR}};
  for (size_t i = 0; i < width.size(); i++) {
    // The 2 covers the blank on each side of a cell, so borders line up with emitTableRow.
    b.insert(b.end(), size_t(width[i] + 2), Atom{kRuleThin, kTextColor, ATOM_CHAR});
    b.push_back(Atom{i + 1 < width.size() ? mid : right, kTextColor, ATOM_CHAR});
  }
  emitLine(m, b, line, false, CHANGE_TABLE_FOLDED, fold);
}

// One row, its cells wrapped to their widths, as many lines as its tallest cell.
void emitTableRow(Md* m, const TableRow& row, const std::vector<int>& width, const std::vector<char>& align, int line,
                  int fold) {
  size_t columns = width.size();
  std::vector<std::vector<Atoms>> wrapped(columns);
  size_t height = 1;
  bool broke = false;
  for (size_t i = 0; i < columns; i++) {
    wrapAtoms(row.cells[i], width[i], INT_MAX / 2, m->style->utf8, &wrapped[i], &broke);
    if (wrapped[i].size() > height) height = wrapped[i].size();
  }
  if (broke) noteChange(m, CHANGE_WORD_BROKEN, line, 0, "");
  for (size_t h = 0; h < height; h++) {
    Atoms l{Atom{kQuoteBar, kTextColor, ATOM_CHAR}};
    for (size_t i = 0; i < columns; i++) {
      Atoms cell = h < wrapped[i].size() ? wrapped[i][h] : Atoms();
      int pad = width[i] - cellsOf(cell);
      char a = i < align.size() ? align[i] : 0;
      int before = a == 'r' ? pad : a == 'c' ? pad / 2 : 0;
      l.push_back(Atom{' ', kTextColor, ATOM_CHAR});
      l.insert(l.end(), size_t(before), Atom{' ', kTextColor, ATOM_CHAR});
      l.insert(l.end(), cell.begin(), cell.end());
      l.insert(l.end(), size_t(pad - before + 1), Atom{' ', kTextColor, ATOM_CHAR});
      l.push_back(Atom{kQuoteBar, kTextColor, ATOM_CHAR});
    }
    emitLine(m, l, line, false, CHANGE_TABLE_FOLDED, fold);
  }
}

// Sources of the status pictures projects put in a row at the top.
bool badgeSource(std::string src) {
  for (char& c : src) c = char(tolower(uint8_t(c)));
  for (const char* s :
       {"badge", "shields.io", "status", "travis-ci.", "appveyor", "codecov", "coveralls", "/workflows/"})
    if (src.find(s) != std::string::npos) return true;
  return false;
}

}  // namespace

void emitNotes(Md* m, const std::vector<std::string>& links, int line) {
  for (size_t i = 0; i < links.size(); i++) {
    Atoms a;
    appendAscii(("[" + std::to_string(i + 1) + "]").c_str(), m->style->dimColor, &a);
    a.push_back(Atom{' ', kTextColor, ATOM_SPACE});
    Atoms address;
    appendUtf8(m, links[i].data(), links[i].size(), m->style->dimColor, false, line, &address);
    for (Atom& x : address)
      if (x.kind == ATOM_SPACE) x.kind = ATOM_CHAR;
    a.insert(a.end(), address.begin(), address.end());
    emitWrapped(m, a, line);
  }
}

void emitTable(Md* m, std::vector<TableRow>& rows, const std::vector<char>& align, int line,
               const std::vector<std::string>& links) {
  size_t columns = 0;
  for (const TableRow& r : rows) columns = r.cells.size() > columns ? r.cells.size() : columns;
  if (columns == 0) return;
  int fold = contentWidth(m);
  const int borders = 3 * int(columns) + 1;
  std::vector<int> natural = naturalWidths(rows, columns);
  std::vector<int> width = fittedWidths(natural, fold - borders);
  const int widest = *std::max_element(width.begin(), width.end());
  const int naturalWidest = *std::max_element(natural.begin(), natural.end());
  const bool squeezed = widest < kNarrowColumn && naturalWidest > widest;
  int sideways = kMaxCells - prefixCells(m);
  if (squeezed && sideways > fold) {
    fold = sideways;
    width = fittedWidths(natural, fold - borders);
    // A header whose colour codes (two a cell) would pass the line's bytes is plain.
    int cells = borders;
    for (int w : width) cells += w;
    if (cells + 2 * kColorChangeLength * int(columns) > contentBytes(m))
      for (TableRow& r : rows)
        if (r.header)
          for (Atoms& cell : r.cells)
            for (Atom& a : cell) a.color = kTextColor;
  }
  emitTableBorder(m, width, 0xDA, 0xC2, 0xBF, line, fold);  // ┌┬┐
  for (size_t ri = 0; ri < rows.size(); ri++) {
    emitTableRow(m, rows[ri], width, align, line, fold);
    if (rows[ri].header && ri + 1 < rows.size()) emitTableBorder(m, width, 0xC3, 0xC5, 0xB4, line, fold);  // ├┼┤
  }
  emitTableBorder(m, width, 0xC0, 0xC1, 0xD9, line, fold);  // └┴┘
  emitNotes(m, links, line);
}

void appendImage(Md* m, const std::string& altText, const std::string& src, int line, Atoms* out) {
  // GitHub's own alt text for a pasted image says nothing.
  std::string alt = strcasecmp(altText.c_str(), "image") == 0 ? std::string() : altText;
  bool opens = std::none_of(out->begin(), out->end(), [](const Atom& a) { return a.kind == ATOM_CHAR; });
  size_t from = out->size();
  appendAscii(alt.empty() ? "[image" : "[image: ", m->style->dimColor, out);
  size_t altFrom = out->size();
  appendUtf8(m, alt.data(), alt.size(), m->style->dimColor, false, line, out);
  size_t altTo = out->size();
  out->push_back(Atom{']', int8_t(m->style->dimColor), ATOM_CHAR});
  m->lastImage = ImageSpan{out, from, out->size()};
  m->lastImageBadge = badgeSource(src);
  // A logo opens the document: the first thing shown, alone among images in its block
  // (a row of badges is no logo).
  if (!m->text->empty() || m->logo < 0) return;
  if (m->logo == 0 && opens && altTo > altFrom) {
    m->logo = 1;
    m->logoTitle.clear();
    for (size_t k = altFrom; k < altTo; k++) appendAtomText((*out)[k], m->style->utf8, &m->logoTitle);
  } else {
    m->logo = -1;
  }
}

bool imageAlone(Md* m, const Atoms* out, size_t textFrom) {
  size_t from = textFrom, to = out->size();
  while (from < to && (*out)[from].kind != ATOM_CHAR) from++;
  while (to > from && (*out)[to - 1].kind != ATOM_CHAR) to--;
  bool alone = m->lastImage.out == out && m->lastImage.from == from && m->lastImage.to == to && to > from;
  // A badge ("Build Status") is no logo, even alone; a logo may link to its site.
  if (alone && m->lastImageBadge && m->logo > 0 && m->text->empty()) m->logo = 0;
  return alone;
}

namespace {

// The Unicode superscript or subscript form of an ASCII character, 0 where it has none.
uint32_t scriptForm(uint32_t c, bool sub) {
  static const uint32_t kSup[10] = {0x2070, 0xB9, 0xB2, 0xB3, 0x2074, 0x2075, 0x2076, 0x2077, 0x2078, 0x2079};
  if (c >= '0' && c <= '9') return sub ? 0x2080 + (c - '0') : kSup[c - '0'];
  const char* signs = "+-=()";
  const char* at = c != 0 && c < 0x80 ? strchr(signs, int(c)) : nullptr;
  if (at) return (sub ? 0x208A : 0x207A) + uint32_t(at - signs);
  if (!sub && c == 'n') return 0x207F;
  if (!sub && c == 'i') return 0x2071;
  return 0;
}

}  // namespace

void scriptAtoms(Atoms* out, size_t from, bool utf8, bool sub) {
  size_t shown = 0;
  bool word = true, forms = true;
  for (size_t k = from; k < out->size(); k++) {
    const Atom& a = (*out)[k];
    if (a.kind != ATOM_CHAR) {
      word = forms = false;
      continue;
    }
    shown++;
    bool ascii = a.utf8Bytes == 0 && a.ch < 0x80;
    word = word && ascii && (isalnum(int(a.ch)) || a.ch == '+' || a.ch == '-');
    forms = forms && ascii && scriptForm(a.ch, sub) != 0;
  }
  if (shown == 0) return;
  if (utf8 && forms) {
    // A UTF-8 text keeps every superscript and subscript that has a form.
    for (size_t k = from; k < out->size(); k++) {
      uint32_t f = scriptForm((*out)[k].ch, sub);
      (*out)[k].ch = f;
      (*out)[k].utf8Bytes = uint8_t(f < 0x80 ? 1 : f < 0x800 ? 2 : 3);
    }
    return;
  }
  if (sub) return;  // H2O reads as it stands
  Atom& first = (*out)[from];
  if (!utf8 && shown == 1 && out->size() == from + 1 && (first.ch == '2' || first.ch == 'n')) {
    first.ch = first.ch == '2' ? 0xFD : 0xFC;  // code page 437's ², ⁿ
    return;
  }
  if (word) out->insert(out->begin() + ptrdiff_t(from), Atom{'^', first.color, ATOM_CHAR});
}

namespace {

bool showsItsAddress(const std::string& url, const std::string& text) {
  // Being true here means the address would add nothing: the text is the address itself, or the
  // address without its scheme.
  if (url.empty() || text == url) return true;
  for (const char* scheme : {"http://", "https://", "mailto:"})
    if (url == scheme + text) return true;
  return false;
}

}  // namespace

void appendAddress(Md* m, Atoms* out, std::vector<std::string>* links, const std::string& url, size_t textFrom,
                   int color, int line) {
  const MarkdownStyle& st = *m->style;
  if (url.empty() || url[0] == '#') return;  // the document's own anchors: the text alone
  std::string shown;
  for (size_t i = textFrom; i < out->size(); i++) {
    if ((*out)[i].kind == ATOM_CHAR) appendAtomText((*out)[i], m->style->utf8, &shown);
    else shown += ' ';
  }
  if (showsItsAddress(url, shown)) return;
  if (links) {
    size_t n = size_t(std::find(links->begin(), links->end(), url) - links->begin());
    if (n == links->size()) links->push_back(url);
    // The number right after the text; a blank the link ended with goes after it.
    bool blank = false;
    while (out->size() > textFrom && out->back().kind == ATOM_SPACE) {
      out->pop_back();
      blank = true;
    }
    appendAscii(("[" + std::to_string(n + 1) + "]").c_str(), st.dimColor, out);
    if (blank) out->push_back(Atom{' ', int8_t(color), ATOM_SPACE});
    return;
  }
  out->push_back(Atom{' ', int8_t(color), ATOM_SPACE});
  out->push_back(Atom{'[', int8_t(st.dimColor), ATOM_CHAR});
  Atoms address;
  appendUtf8(m, url.data(), url.size(), st.dimColor, false, line, &address);
  // An address is one word: its blanks (rare, escaped) do not break it.
  for (Atom& a : address)
    if (a.kind == ATOM_SPACE) a.kind = ATOM_CHAR;
  out->insert(out->end(), address.begin(), address.end());
  out->push_back(Atom{']', int8_t(st.dimColor), ATOM_CHAR});
}

int tagColor(const MarkdownStyle& st, const std::string& name) {
  if (name == "b" || name == "strong") return st.strongColor;
  if (name == "em" || name == "i" || name == "cite" || name == "var") return st.emphasisColor;
  if (name == "code" || name == "kbd" || name == "tt" || name == "samp") return st.codeColor;
  if (name == "del" || name == "s" || name == "strike") return st.dimColor;
  // Not kTextColor, which is -1 and a real colour; -2 tells the caller to leave the colour alone.
  // Names are compared in lower case.
  return -2;
}

// line must be the source line of the first code line. A newline at the very end adds no empty
// line, because the loop stops at the terminating zero.
void emitCodeLines(Md* m, const char* code, int line) {
  const Atoms indent(4, Atom{' ', kTextColor, ATOM_CHAR});
  const char* p = code;
  while (*p) {
    const char* e = strchr(p, '\n');
    size_t len = e ? size_t(e - p) : strlen(p);
    size_t used = len;
    // Drops the CR of a CR LF ending, which appendUtf8 would turn into a blank.
    if (used > 0 && p[used - 1] == '\r') used--;
    Atoms atoms = indent;
    appendUtf8(m, p, used, m->style->codeColor, true, line, &atoms);
    // Wider than the wrap width: folded there, so that nothing needs the sideways keys.
    emitLine(m, atoms, line, false, CHANGE_CODE_FOLDED, contentWidth(m));
    line++;
    // Steps over the newline only if there was one; the last line may end at the terminating zero,
    // which must not be passed.
    p += len + (e ? 1 : 0);
  }
}
