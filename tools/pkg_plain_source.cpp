// Plain text sources (doc --plain): a UTF-8 text as it stands, its braces literal, its
// characters in their closest code page 437 form as in Markdown, its tabs expanded and
// lines wider than the wrap width wrapped at a blank.
#include "tools/pkg_plain_source.h"

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"
#include "tools/markdown_layout.h"

namespace {

constexpr int kTabStop = 8;

// Tabs to blanks up to the next stop, counted in the cells the line shows.
Atoms expandTabs(const Atoms& in) {
  Atoms out;
  int column = 0;
  for (Atom a : in) {
    if (a.utf8Bytes == 0 && a.ch == '\t') {
      do out.push_back(Atom{' ', kTextColor, ATOM_CHAR});
      while (++column % kTabStop != 0);
      continue;
    }
    a.color = kTextColor;
    a.kind = ATOM_CHAR;
    out.push_back(a);
    column += atomCells(a);
  }
  return out;
}

bool isBlank(const Atom& a) { return a.utf8Bytes == 0 && a.ch == ' '; }

// A line wider than `width` cells: broken at its last blank within the width, the rest
// under the line's own indentation; a word wider than the line is cut.
void emitPlainLine(Md* m, Atoms line, int width, int sourceLine) {
  size_t indent = 0;
  while (indent < line.size() && isBlank(line[indent])) indent++;
  if (int(indent) > width / 2) indent = 0;
  bool first = true;
  while (cellsOf(line) > width) {
    // The atoms that fit the width, then the last blank among them.
    size_t fits = 0;
    for (int cells = 0; fits < line.size() && cells + atomCells(line[fits]) <= width; fits++)
      cells += atomCells(line[fits]);
    size_t floor = first ? indent : indent + 1;
    size_t cut = fits;
    while (cut > floor && !isBlank(line[cut])) cut--;
    if (cut <= floor) {
      cut = fits > 0 ? fits : 1;
      noteChange(m, CHANGE_WORD_BROKEN, sourceLine, 0, "");
    }
    size_t end = cut;
    while (end > 0 && isBlank(line[end - 1])) end--;
    emitLine(m, Atoms(line.begin(), line.begin() + ptrdiff_t(end)), sourceLine);
    size_t next = cut;
    while (next < line.size() && isBlank(line[next])) next++;
    Atoms rest(indent, Atom{' ', kTextColor, ATOM_CHAR});
    rest.insert(rest.end(), line.begin() + ptrdiff_t(next), line.end());
    line.swap(rest);
    first = false;
  }
  emitLine(m, line, sourceLine);
}

// Where each character that needs a form first stands, for the warnings.
void noteFirstPlaces(Md* m, const std::string& line, int lineNo) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(line.data());
  int column = 1;
  for (size_t k = 0; k < line.size(); column++) {
    uint32_t cp;
    int used = decodeUtf8(p + k, line.size() - k, &cp);
    if (used <= 0) {
      cp = 0xFFFD;
      used = 1;
    }
    if (!hasCp437Form(cp)) m->firstAt.emplace(cp, std::make_pair(lineNo, column));
    k += size_t(used);
  }
}

}  // namespace

namespace {

// The text laid out into m, line by line.
void layOutPlain(Md* m, const uint8_t* src, size_t n) {
  size_t i = n >= 3 && src[0] == 0xEF && src[1] == 0xBB && src[2] == 0xBF ? 3 : 0;
  int lineNo = 1;
  while (i <= n) {
    const uint8_t* start = src + i;
    const uint8_t* nl = static_cast<const uint8_t*>(memchr(start, '\n', n - i));
    size_t len = nl ? size_t(nl - start) : n - i;
    size_t used = len;
    if (used > 0 && start[used - 1] == '\r') used--;
    if (!nl && used == 0) break;  // the text ended with its line end
    // A form feed (a printer's page break) shows nothing.
    std::string line(reinterpret_cast<const char*>(start), used);
    line.erase(std::remove(line.begin(), line.end(), '\f'), line.end());
    noteFirstPlaces(m, line, lineNo);
    Atoms atoms;
    appendUtf8(m, line.data(), line.size(), kTextColor, true, lineNo, &atoms);
    m->blankOwed = false;
    Atoms expanded = expandTabs(atoms);
    while (!expanded.empty() && isBlank(expanded.back())) expanded.pop_back();
    emitPlainLine(m, expanded, m->style->wrap, lineNo);
    lineNo++;
    i += len + 1;
    if (!nl) break;
  }
}

}  // namespace

int convertPlainSource(const char* path, const uint8_t* src, size_t n, const MarkdownStyle& style,
                       std::vector<uint8_t>* text) {
  text->clear();
  Md m;
  m.path = path;
  m.style = &style;
  m.text = text;
  layOutPlain(&m, src, n);
  return reportChanges(&m);
}

bool plainNeedsUtf8(const char* path, const uint8_t* src, size_t n, const MarkdownStyle& style) {
  MarkdownStyle probe = style;
  probe.utf8 = false;
  probe.report = false;
  std::vector<uint8_t> text;
  Md m;
  m.path = path;
  m.style = &probe;
  m.text = &text;
  layOutPlain(&m, src, n);
  return m.changes[CHANGE_LATIN].count > 0 || m.changes[CHANGE_NONE].count > 0;
}
