// Markdown sources: parsed by cmark-gfm (CommonMark with GitHub's tables), laid out
// for the viewer as code page 437 lines with inline colour codes and index entries,
// the same intermediate the brace markup produces.
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>

#include "console/cp437.h"
#include "tools/pkg_doc.h"
#include "tools/pkg_error.h"
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

namespace {

constexpr int kMaxCells = 137;
constexpr int kMaxDepth = 64;    // containers inside containers
constexpr int kTextColour = -1;  // the reader's own text colour ("@")
constexpr int kMinContent = 10;  // cells left for text however deep the nesting

constexpr uint8_t kBullets[2] = {0x07, 0xF9};  // •, ∙ by list depth
constexpr uint8_t kQuoteBar = 0xB3;            // │
constexpr uint8_t kRuleThin = 0xC4;            // ─
constexpr uint8_t kRuleDouble = 0xCD;          // ═

enum AtomKind : uint8_t { ATOM_CHAR, ATOM_SPACE, ATOM_BREAK };

// One character of laid-out text: a code page 437 byte in a colour, a place where a
// line may break, or a forced line break.
struct Atom {
  uint8_t ch;
  int8_t colour;  // 0-15, or kTextColour
  AtomKind kind;
};
using Atoms = std::vector<Atom>;

int atomCells(const Atom& a) { return a.ch == 9 ? 8 : 1; }

int cellsOf(const Atoms& line) {
  int n = 0;
  for (const Atom& a : line) n += atomCells(a);
  return n;
}

// What one container (a list item, a block quote) puts before each of its lines.
struct Level {
  Atoms first, rest;  // the first line's prefix (a list marker) and the others'
  bool firstPending;
};

struct Md {
  const char* path;
  const MarkdownStyle* style;
  std::vector<uint8_t>* text;
  std::vector<PkgIndexEntry>* index;
  std::string title;  // first level-1 heading, code page 437
  std::vector<Level> levels;
  bool lastBlank;  // the last line written was empty (apart from quote bars)
  bool failed;
  int bulletDepth;
  std::set<uint32_t> replaced;  // characters already warned about
};

int failAt(Md* m, int line, int column, const std::string& problem) {
  if (column > 0) pkgError("%s: line %d, column %d: %s", m->path, line, column, problem.c_str());
  else if (line > 0) pkgError("%s: line %d: %s", m->path, line, problem.c_str());
  else pkgError("%s: %s", m->path, problem.c_str());
  m->failed = true;
  return -1;
}

void warnAt(Md* m, int line, const std::string& what) {
  pkgError("%s: line %d: warning: %s", m->path, line, what.c_str());
}

std::string codePointName(uint32_t cp) {
  char buf[16];
  snprintf(buf, sizeof buf, "U+%04X", unsigned(cp));
  return buf;
}

// A character that code page 437 lacks or the viewer reserves: '?' with one warning
// per character under --replace, otherwise the error. 0 or -1.
int unmappable(Md* m, uint32_t cp, int reason, int line, int column, const char* origin) {
  std::string what = "character " + codePointName(cp) + origin +
                     (reason == -1 ? " has no code page 437 form" : " is not allowed in a document");
  if (!m->style->replace) return failAt(m, line, column, what);
  if (m->replaced.insert(cp).second) warnAt(m, line, what + "; written as ?");
  return 0;
}

// Checks every character of the source where it stands, so that errors name the line
// and column the publisher sees; with --replace the characters become '?' in *clean.
int checkSource(Md* m, const uint8_t* src, size_t n, std::string* clean) {
  clean->clear();
  clean->reserve(n);
  size_t i = 0;
  if (n >= 3 && src[0] == 0xEF && src[1] == 0xBB && src[2] == 0xBF) i = 3;
  int line = 1, column = 1;
  while (i < n) {
    uint8_t c = src[i];
    if (c >= 0x20 && c < 0x7F) {
      clean->push_back(char(c));
      column++;
      i++;
      continue;
    }
    if (c == '\n' || c == '\r') {
      clean->push_back(char(c));
      if (c == '\r' && i + 1 < n && src[i + 1] == '\n') clean->push_back(char(src[++i]));
      line++;
      column = 1;
      i++;
      continue;
    }
    if (c == '\t') {
      clean->push_back('\t');
      column++;
      i++;
      continue;
    }
    uint32_t cp;
    int used = decodeUtf8(src + i, n - i, &cp);
    if (used <= 0) return failAt(m, line, column, "invalid UTF-8");
    int b = cp == 0xA0 ? ' ' : textCharToCp437(cp);
    if (b < 0) {
      if (unmappable(m, cp, b, line, column, "") != 0) return -1;
      clean->push_back('?');
    } else {
      clean->append(reinterpret_cast<const char*>(src + i), size_t(used));
    }
    column++;
    i += size_t(used);
  }
  return 0;
}

// The nearest line number cmark knows for a node.
int lineOf(cmark_node* node) {
  for (; node; node = cmark_node_parent(node)) {
    int l = cmark_node_get_start_line(node);
    if (l > 0) return l;
  }
  return 0;
}

// UTF-8 from the parse tree into atoms. Blanks become break points unless `keepBlanks`
// (code lines); a no-break space stays a blank that does not break.
int appendUtf8(Md* m, const char* s, size_t n, int colour, bool keepBlanks, int line, Atoms* out) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s);
  size_t i = 0;
  while (i < n) {
    uint8_t c = p[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (keepBlanks && c != '\n' && c != '\r') out->push_back(Atom{c, int8_t(colour), ATOM_CHAR});
      else out->push_back(Atom{' ', int8_t(colour), ATOM_SPACE});
      i++;
      continue;
    }
    uint32_t cp;
    int used = decodeUtf8(p + i, n - i, &cp);
    if (used <= 0) {  // cannot come from a checked source; refused all the same
      failAt(m, line, 0, "invalid UTF-8");
      return -1;
    }
    int b = cp == 0xA0 ? ' ' : textCharToCp437(cp);
    if (b < 0) {
      // The source was checked, so this came from a character reference (&#...;).
      if (unmappable(m, cp, b, line, 0, " (from a character reference)") != 0) return -1;
      b = '?';
    }
    out->push_back(Atom{uint8_t(b), int8_t(colour), ATOM_CHAR});
    i += size_t(used);
  }
  return 0;
}

void appendAscii(const char* s, int colour, Atoms* out) {
  for (; *s; s++)
    out->push_back(*s == ' ' ? Atom{' ', int8_t(colour), ATOM_SPACE} : Atom{uint8_t(*s), int8_t(colour), ATOM_CHAR});
}

// The text of a node's inlines without any styling: titles, image descriptions, and
// the test whether a link shows its own address.
std::string plainText(cmark_node* node) {
  std::string s;
  cmark_iter* it = cmark_iter_new(node);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    if (ev != CMARK_EVENT_ENTER) continue;
    cmark_node* cur = cmark_iter_get_node(it);
    switch (cmark_node_get_type(cur)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
      case CMARK_NODE_HTML_INLINE: {
        const char* lit = cmark_node_get_literal(cur);
        if (lit) s += lit;
        break;
      }
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK: s += ' '; break;
      default: break;
    }
  }
  cmark_iter_free(it);
  return s;
}

bool showsItsAddress(cmark_node* link) {
  std::string url = cmark_node_get_url(link) ? cmark_node_get_url(link) : "";
  std::string text = plainText(link);
  return url.empty() || text == url || "mailto:" + text == url;
}

// The inline content of a block as atoms, in `base` colour with emphasis, strong
// emphasis and code in their own. Walked with cmark's iterator, so that deeply nested
// emphasis cannot exhaust the stack.
int flattenInlines(Md* m, cmark_node* block, int base, Atoms* out) {
  const MarkdownStyle& st = *m->style;
  std::vector<int> colours{base};
  int line = lineOf(block);
  cmark_iter* it = cmark_iter_new(block);
  cmark_event_type ev;
  int r = 0;
  while (r == 0 && (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* cur = cmark_iter_get_node(it);
    if (cur == block) continue;
    int colour = colours.back();
    bool enter = ev == CMARK_EVENT_ENTER;
    switch (cmark_node_get_type(cur)) {
      case CMARK_NODE_TEXT: {
        const char* lit = cmark_node_get_literal(cur);
        r = appendUtf8(m, lit, strlen(lit), colour, false, line, out);
        break;
      }
      case CMARK_NODE_SOFTBREAK: out->push_back(Atom{' ', int8_t(colour), ATOM_SPACE}); break;
      case CMARK_NODE_LINEBREAK: out->push_back(Atom{0, int8_t(colour), ATOM_BREAK}); break;
      case CMARK_NODE_CODE: {
        const char* lit = cmark_node_get_literal(cur);
        r = appendUtf8(m, lit, strlen(lit), st.codeColour, false, line, out);
        break;
      }
      case CMARK_NODE_HTML_INLINE: {
        const char* lit = cmark_node_get_literal(cur);
        warnAt(m, lineOf(cur), "inline HTML shown as text");
        r = appendUtf8(m, lit, strlen(lit), colour, false, line, out);
        break;
      }
      case CMARK_NODE_EMPH:
      case CMARK_NODE_STRONG:
        if (enter) colours.push_back(cmark_node_get_type(cur) == CMARK_NODE_EMPH ? st.emphasisColour : st.strongColour);
        else colours.pop_back();
        break;
      case CMARK_NODE_LINK:
        if (!enter && !showsItsAddress(cur)) {
          const char* url = cmark_node_get_url(cur);
          out->push_back(Atom{' ', int8_t(colour), ATOM_SPACE});
          out->push_back(Atom{'[', int8_t(st.dimColour), ATOM_CHAR});
          Atoms address;
          r = appendUtf8(m, url, strlen(url), st.dimColour, false, line, &address);
          // An address is one word: its blanks (rare, escaped) do not break it.
          for (Atom& a : address)
            if (a.kind == ATOM_SPACE) a.kind = ATOM_CHAR;
          out->insert(out->end(), address.begin(), address.end());
          out->push_back(Atom{']', int8_t(st.dimColour), ATOM_CHAR});
        }
        break;
      case CMARK_NODE_IMAGE:
        if (enter) {
          std::string alt = plainText(cur);
          appendAscii("[image: ", st.dimColour, out);
          r = appendUtf8(m, alt.data(), alt.size(), st.dimColour, false, line, out);
          out->push_back(Atom{']', int8_t(st.dimColour), ATOM_CHAR});
          cmark_iter_reset(it, cur, CMARK_EVENT_EXIT);
        }
        break;
      default:  // extension inlines: their text as it stands
        break;
    }
  }
  cmark_iter_free(it);
  return r;
}

// Greedy word wrap to `width` cells. Runs of blanks are one break point; a word wider
// than the width is split at it. Forced breaks end a line where they stand.
void wrapAtoms(const Atoms& in, int width, std::vector<Atoms>* lines) {
  lines->clear();
  Atoms line;
  int lineCells = 0;
  size_t i = 0;
  bool broken = false;  // the last thing was a forced break
  while (i < in.size()) {
    const Atom& a = in[i];
    if (a.kind == ATOM_BREAK) {
      lines->push_back(line);
      line.clear();
      lineCells = 0;
      broken = true;
      i++;
      continue;
    }
    if (a.kind == ATOM_SPACE) {
      i++;
      continue;
    }
    size_t j = i;
    int wordCells = 0;
    while (j < in.size() && in[j].kind == ATOM_CHAR) wordCells += atomCells(in[j++]);
    broken = false;
    if (lineCells > 0 && lineCells + 1 + wordCells <= width) {
      line.push_back(Atom{' ', line.back().colour, ATOM_CHAR});
      lineCells++;
    } else if (lineCells > 0) {
      lines->push_back(line);
      line.clear();
      lineCells = 0;
    }
    for (; i < j; i++) {
      int c = atomCells(in[i]);
      if (lineCells > 0 && lineCells + c > width) {
        lines->push_back(line);
        line.clear();
        lineCells = 0;
      }
      line.push_back(in[i]);
      lineCells += c;
    }
  }
  if (!line.empty() || lines->empty() || broken) lines->push_back(line);
}

char colourLetter(int c) { return c == kTextColour ? '@' : "0123456789ABCDEF"[c & 15]; }

// Writes one line: the containers' prefixes, then `content`, colours as codes where
// they change (every line starts in the reader's colours), trailing blanks dropped.
int emitLine(Md* m, const Atoms& content, int sourceLine, bool blank = false) {
  Atoms all;
  for (Level& l : m->levels) {
    const Atoms& p = l.firstPending && !blank ? l.first : l.rest;
    all.insert(all.end(), p.begin(), p.end());
    if (!blank) l.firstPending = false;
  }
  all.insert(all.end(), content.begin(), content.end());
  while (!all.empty() && all.back().ch == ' ') all.pop_back();
  int cells = cellsOf(all);
  if (cells > kMaxCells)
    return failAt(m, sourceLine, 0,
                  "the line is " + std::to_string(cells) + " cells wide with its indentation; at most 137 fit");
  int colour = kTextColour;
  for (const Atom& a : all) {
    if (a.colour != colour) {
      // Always the four-byte form: a two-byte reset after a literal '!' or '#' would be
      // read as another code.
      m->text->insert(m->text->end(), {'#', 0xFF, uint8_t(colourLetter(a.colour)), '@'});
      colour = a.colour;
    }
    m->text->push_back(a.ch);
  }
  m->text->push_back(kCR);
  m->text->push_back(kLF);
  m->lastBlank = blank;
  return 0;
}

int blankLine(Md* m) {
  if (m->lastBlank || m->text->empty()) return 0;
  return emitLine(m, Atoms(), 0, true);
}

int prefixCells(const Md* m) {
  int n = 0;
  for (const Level& l : m->levels) n += cellsOf(l.firstPending ? l.first : l.rest);
  return n;
}

// Cells left for text at the current depth.
int contentWidth(const Md* m) {
  int w = m->style->wrap - prefixCells(m);
  return w < kMinContent ? kMinContent : w;
}

int emitWrapped(Md* m, const Atoms& atoms, int sourceLine, size_t* firstLineStart = nullptr, int* widest = nullptr) {
  std::vector<Atoms> lines;
  wrapAtoms(atoms, contentWidth(m), &lines);
  if (firstLineStart) *firstLineStart = m->text->size();
  if (widest) *widest = 0;
  for (const Atoms& l : lines) {
    if (widest && cellsOf(l) > *widest) *widest = cellsOf(l);
    if (emitLine(m, l, sourceLine) != 0) return -1;
  }
  return 0;
}

// An index title: blanks collapsed, at most 50 bytes (cut with "..." when longer).
std::string indexTitle(const Atoms& atoms, const char* indent) {
  std::string t = indent;
  for (const Atom& a : atoms) {
    if (a.kind == ATOM_CHAR && a.ch != ' ' && a.ch != 9) {
      t += char(a.ch);
    } else if (t.size() > strlen(indent) && t.back() != ' ') {
      t += ' ';
    }
  }
  while (t.size() > strlen(indent) && t.back() == ' ') t.pop_back();
  if (t.size() > size_t(kIndexTitleSize)) {
    t.resize(size_t(kIndexTitleSize) - 3);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    t += "...";
  }
  return t.size() > strlen(indent) ? t : std::string();
}

int renderBlocks(Md* m, cmark_node* parent, bool tight, int depth);

int renderHeading(Md* m, cmark_node* node) {
  const MarkdownStyle& st = *m->style;
  int level = cmark_node_get_heading_level(node);
  int line = lineOf(node);
  Atoms atoms;
  if (flattenInlines(m, node, st.headingColour, &atoms) != 0) return -1;
  // Titles from the heading's words alone, without link addresses.
  std::string plain = plainText(node);
  Atoms words;
  if (appendUtf8(m, plain.data(), plain.size(), kTextColour, false, line, &words) != 0) return -1;
  std::string title = indexTitle(words, level == 3 ? "  " : "");
  if (title.empty()) return 0;  // an empty heading shows nothing and leads nowhere
  if (blankLine(m) != 0) return -1;
  size_t start = 0;
  int widest = 0;
  if (emitWrapped(m, atoms, line, &start, &widest) != 0) return -1;
  if (level <= 3) {
    if (start > size_t(INT32_MAX)) return failAt(m, line, 0, "heading beyond 2 GiB of text");
    m->index->push_back(PkgIndexEntry{title, int32_t(start)});
  }
  if (level == 1 && m->title.empty()) m->title = indexTitle(words, "");
  if (level <= 2) {
    Atoms rule(size_t(widest), Atom{level == 1 ? kRuleDouble : kRuleThin, int8_t(st.headingColour), ATOM_CHAR});
    if (emitLine(m, rule, line) != 0) return -1;
  }
  return 0;
}

int renderCodeBlock(Md* m, cmark_node* node) {
  const char* lit = cmark_node_get_literal(node);
  int length = 0, offset = 0;
  char fence = 0;
  int line = lineOf(node) + (cmark_node_get_fenced(node, &length, &offset, &fence) ? 1 : 0);
  const Atoms indent(4, Atom{' ', kTextColour, ATOM_CHAR});
  const char* p = lit ? lit : "";
  while (*p) {
    const char* e = strchr(p, '\n');
    size_t len = e ? size_t(e - p) : strlen(p);
    size_t used = len;
    if (used > 0 && p[used - 1] == '\r') used--;
    Atoms atoms = indent;
    if (appendUtf8(m, p, used, m->style->codeColour, true, line, &atoms) != 0) return -1;
    int cells = prefixCells(m) + cellsOf(atoms);
    if (cells > kMaxCells)
      return failAt(m, line, 0,
                    "code line is " + std::to_string(cells) + " cells wide with its indentation; at most 137 fit");
    if (emitLine(m, atoms, line) != 0) return -1;
    line++;
    p += len + (e ? 1 : 0);
  }
  return 0;
}

int renderHtmlBlock(Md* m, cmark_node* node) {
  const char* lit = cmark_node_get_literal(node);
  int line = lineOf(node);
  warnAt(m, line, "HTML block shown as text");
  Atoms atoms;
  std::string s = lit ? lit : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  for (size_t i = 0; i < s.size();) {
    size_t e = s.find('\n', i);
    if (e == std::string::npos) e = s.size();
    if (i > 0) atoms.push_back(Atom{0, kTextColour, ATOM_BREAK});
    if (appendUtf8(m, s.data() + i, e - i, kTextColour, false, line, &atoms) != 0) return -1;
    i = e + 1;
  }
  return emitWrapped(m, atoms, line);
}

int renderList(Md* m, cmark_node* list, int depth) {
  bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
  bool tight = cmark_node_get_list_tight(list) != 0;
  long number = cmark_node_get_list_start(list);
  const char delim = cmark_node_get_list_delim(list) == CMARK_PAREN_DELIM ? ')' : '.';
  int items = 0;
  for (cmark_node* c = cmark_node_first_child(list); c; c = cmark_node_next(c)) items++;
  int markerCells = 1;
  if (ordered) markerCells = int(std::to_string(number + items - 1).size()) + 1;
  uint8_t bullet = kBullets[m->bulletDepth % 2];
  if (!ordered) m->bulletDepth++;
  bool first = true;
  int r = 0;
  for (cmark_node* item = cmark_node_first_child(list); r == 0 && item; item = cmark_node_next(item)) {
    if (!first && !tight) r = blankLine(m);
    first = false;
    Level l;
    l.firstPending = true;
    appendAscii("  ", kTextColour, &l.first);
    if (ordered) {
      std::string num = std::to_string(number++) + delim;
      while (int(num.size()) < markerCells) num.insert(num.begin(), ' ');
      for (char ch : num) l.first.push_back(Atom{uint8_t(ch), kTextColour, ATOM_CHAR});
    } else {
      l.first.push_back(Atom{bullet, kTextColour, ATOM_CHAR});
    }
    l.first.push_back(Atom{' ', kTextColour, ATOM_CHAR});
    l.rest.assign(l.first.size(), Atom{' ', kTextColour, ATOM_CHAR});
    m->levels.push_back(l);
    if (r == 0) r = renderBlocks(m, item, tight, depth + 1);
    // An item with nothing in it still shows its marker.
    if (r == 0 && m->levels.back().firstPending) r = emitLine(m, Atoms(), lineOf(item));
    m->levels.pop_back();
  }
  if (!ordered) m->bulletDepth--;
  return r;
}

int renderQuote(Md* m, cmark_node* node, int depth) {
  Level l;
  l.firstPending = false;
  l.first.push_back(Atom{kQuoteBar, int8_t(m->style->dimColour), ATOM_CHAR});
  l.first.push_back(Atom{' ', int8_t(m->style->dimColour), ATOM_CHAR});
  l.rest = l.first;
  m->levels.push_back(l);
  int r = renderBlocks(m, node, false, depth + 1);
  m->levels.pop_back();
  return r;
}

bool isExtension(cmark_node* node, const char* name) {
  const char* t = cmark_node_get_type_string(node);
  return t && strcmp(t, name) == 0;
}

// Tables: box lines, columns as wide as their content, narrowed evenly from the widest
// down when the table would pass the wrap width; cells then wrap inside their column.
int renderTable(Md* m, cmark_node* table) {
  const MarkdownStyle& st = *m->style;
  int line = lineOf(table);
  int columns = cmark_gfm_extensions_get_table_columns(table);
  const uint8_t* align = cmark_gfm_extensions_get_table_alignments(table);
  if (columns <= 0) return 0;
  struct Row {
    std::vector<Atoms> cells;
    bool header;
  };
  std::vector<Row> rows;
  std::vector<int> natural(size_t(columns), 1);
  for (cmark_node* r = cmark_node_first_child(table); r; r = cmark_node_next(r)) {
    Row row;
    row.header = cmark_gfm_extensions_get_table_row_is_header(r) != 0;
    for (cmark_node* c = cmark_node_first_child(r); c && int(row.cells.size()) < columns; c = cmark_node_next(c)) {
      Atoms atoms;
      if (flattenInlines(m, c, row.header ? st.strongColour : kTextColour, &atoms) != 0) return -1;
      std::vector<Atoms> one;
      wrapAtoms(atoms, INT_MAX / 2, &one);
      for (const Atoms& l : one) {
        int w = cellsOf(l);
        int& n = natural[row.cells.size()];
        if (w > n) n = w;
      }
      row.cells.push_back(atoms);
    }
    row.cells.resize(size_t(columns));
    rows.push_back(row);
  }
  // The highest ceiling over the widest columns at which the table fits (at least 1).
  int frame = 3 * columns + 1;
  int room = contentWidth(m) - frame;
  auto narrowed = [&](int ceiling) {
    long sum = 0;
    for (int w : natural) sum += w < ceiling ? w : ceiling;
    return sum;
  };
  int lo = 1, hi = 1;
  for (int w : natural) hi = w > hi ? w : hi;
  while (lo < hi) {
    int mid = lo + (hi - lo + 1) / 2;
    if (narrowed(mid) <= room) lo = mid;
    else hi = mid - 1;
  }
  std::vector<int> width = natural;
  for (int& w : width) w = w < lo ? w : lo;
  int total = frame;
  for (int w : width) total += w;
  if (prefixCells(m) + total > kMaxCells)
    return failAt(m, line, 0,
                  "the table is " + std::to_string(prefixCells(m) + total) +
                      " cells wide even with its columns narrowed; at most 137 fit");
  auto border = [&](uint8_t left, uint8_t mid, uint8_t right) {
    Atoms b{Atom{left, kTextColour, ATOM_CHAR}};
    for (int i = 0; i < columns; i++) {
      b.insert(b.end(), size_t(width[size_t(i)] + 2), Atom{kRuleThin, kTextColour, ATOM_CHAR});
      b.push_back(Atom{i + 1 < columns ? mid : right, kTextColour, ATOM_CHAR});
    }
    return emitLine(m, b, line);
  };
  if (border(0xDA, 0xC2, 0xBF) != 0) return -1;  // ┌┬┐
  for (size_t ri = 0; ri < rows.size(); ri++) {
    const Row& row = rows[ri];
    std::vector<std::vector<Atoms>> wrapped(rows[ri].cells.size());
    size_t height = 1;
    for (int i = 0; i < columns; i++) {
      wrapAtoms(row.cells[size_t(i)], width[size_t(i)], &wrapped[size_t(i)]);
      if (wrapped[size_t(i)].size() > height) height = wrapped[size_t(i)].size();
    }
    for (size_t h = 0; h < height; h++) {
      Atoms l{Atom{kQuoteBar, kTextColour, ATOM_CHAR}};
      for (int i = 0; i < columns; i++) {
        Atoms cell = h < wrapped[size_t(i)].size() ? wrapped[size_t(i)][h] : Atoms();
        int pad = width[size_t(i)] - cellsOf(cell);
        int before = align && align[i] == 'r' ? pad : align && align[i] == 'c' ? pad / 2 : 0;
        l.push_back(Atom{' ', kTextColour, ATOM_CHAR});
        l.insert(l.end(), size_t(before), Atom{' ', kTextColour, ATOM_CHAR});
        l.insert(l.end(), cell.begin(), cell.end());
        l.insert(l.end(), size_t(pad - before + 1), Atom{' ', kTextColour, ATOM_CHAR});
        l.push_back(Atom{kQuoteBar, kTextColour, ATOM_CHAR});
      }
      if (emitLine(m, l, line) != 0) return -1;
    }
    if (row.header && ri + 1 < rows.size() && border(0xC3, 0xC5, 0xB4) != 0) return -1;  // ├┼┤
  }
  return border(0xC0, 0xC1, 0xD9);  // └┴┘
}

int renderBlock(Md* m, cmark_node* node, int depth) {
  int line = lineOf(node);
  if (depth > kMaxDepth)
    return failAt(m, line, 0, "lists and quotes nested more than " + std::to_string(kMaxDepth) + " deep");
  if (isExtension(node, "table")) return renderTable(m, node);
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_PARAGRAPH: {
      Atoms atoms;
      if (flattenInlines(m, node, kTextColour, &atoms) != 0) return -1;
      return emitWrapped(m, atoms, line);
    }
    case CMARK_NODE_HEADING: return renderHeading(m, node);
    case CMARK_NODE_CODE_BLOCK: return renderCodeBlock(m, node);
    case CMARK_NODE_HTML_BLOCK: return renderHtmlBlock(m, node);
    case CMARK_NODE_THEMATIC_BREAK: {
      Atoms rule(size_t(contentWidth(m)), Atom{kRuleThin, int8_t(m->style->dimColour), ATOM_CHAR});
      return emitLine(m, rule, line);
    }
    case CMARK_NODE_LIST: return renderList(m, node, depth);
    case CMARK_NODE_BLOCK_QUOTE: return renderQuote(m, node, depth);
    default:  // other extension blocks: their children
      return renderBlocks(m, node, false, depth + 1);
  }
}

// Blocks of a container, one empty line between them (none inside a tight list).
int renderBlocks(Md* m, cmark_node* parent, bool tight, int depth) {
  bool first = true;
  for (cmark_node* c = cmark_node_first_child(parent); c; c = cmark_node_next(c)) {
    if (!first && !tight && blankLine(m) != 0) return -1;
    if (renderBlock(m, c, depth) != 0) return -1;
    first = false;
  }
  return 0;
}

}  // namespace

int convertMarkdown(const char* path, const uint8_t* src, size_t n, const MarkdownStyle& style,
                    std::vector<uint8_t>* text, std::vector<PkgIndexEntry>* index, std::string* title) {
  text->clear();
  title->clear();
  Md m{path, &style, text, index, std::string(), {}, false, false, 0, {}};
  std::string clean;
  if (checkSource(&m, src, n, &clean) != 0) return -1;

  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
  cmark_syntax_extension* tables = cmark_find_syntax_extension("table");
  if (tables) cmark_parser_attach_syntax_extension(parser, tables);
  cmark_parser_feed(parser, clean.data(), clean.size());
  cmark_node* doc = cmark_parser_finish(parser);
  cmark_parser_free(parser);
  int r = doc ? renderBlocks(&m, doc, false, 0) : failAt(&m, 0, 0, "the Markdown parser failed");
  if (doc) cmark_node_free(doc);
  if (r != 0) return -1;
  *title = m.title;
  return 0;
}
