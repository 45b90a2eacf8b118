// HTML inside Markdown, read with the HTML5 parser (gumbo) and laid out as a browser
// shows it: its text, headings as headings, line breaks, images and links as the
// Markdown ones, the line structure of paragraphs, lists, quotes and simple tables.
// Comments, scripts and styles show nothing.
#include <gumbo.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "tools/markdown_layout.h"
#include "tools/pkg_error.h"

namespace {

void* gumboAlloc(void*, size_t size) { return pkgCalloc(1, size ? size : 1); }
void gumboFree(void*, void* p) { free(p); }

// No parse errors kept: they are never shown, and each holds a copy of the open
// elements, which deep nesting makes grow with its square. Allocation fails as the
// rest of vrn-pkg's does.
GumboOptions parserOptions(void) {
  GumboOptions o = kGumboDefaultOptions;
  o.max_errors = 0;
  o.allocator = gumboAlloc;
  o.deallocator = gumboFree;
  return o;
}

constexpr int kMaxHtmlDepth = 200;  // deeper elements give their text alone
constexpr uint8_t kQuoteBar = 0xB3;
constexpr uint8_t kRuleThin = 0xC4;
constexpr uint8_t kBullets[2] = {0x07, 0xF9};
constexpr uint8_t kSummaryMark = 0x10;  // ►

std::string attribute(const GumboElement& e, const char* name);

struct Walk {
  Md* m;
  int line;
  Atoms* cur;  // the running text being gathered
  std::vector<int> colors;
  std::vector<std::string>* links;  // a table cell's
  int blocks;                       // blocks written so far
  int tight;                        // inside list items: no empty lines between blocks
  bool addresses = true;            // false in a heading: its text alone
  std::vector<std::string> notes;   // badges' addresses, listed after the running text
  // Per HTML block: the links of each address not yet walked, and the addresses shown.
  // The parser repeats a link around each block inside it; its address shows once.
  std::unordered_map<std::string, int>* linksLeft = nullptr;
  std::unordered_set<std::string>* shown = nullptr;
};

// How many links of each address a block holds.
void countLinks(const GumboNode* root, std::unordered_map<std::string, int>* out) {
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE) continue;
    if (n->v.element.tag == GUMBO_TAG_A) (*out)[attribute(n->v.element, "href")]++;
    const GumboVector& c = n->v.element.children;
    for (unsigned i = c.length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(c.data[i]));
  }
}

// A missing attribute and an empty one both give "". The result is a copy, so it outlives the
// parser's tree.
std::string attribute(const GumboElement& e, const char* name) {
  GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
  return a && a->value ? a->value : "";
}

// The parser has no name for tags it does not know, so theirs is cut out of the source text and
// lowered. original_tag points into that source, which must therefore still exist when this is
// called; an element the parser supplied itself has no such text and gives "".
std::string tagName(const GumboNode* n) {
  if (n->v.element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(n->v.element.tag);
  GumboStringPiece p = n->v.element.original_tag;
  gumbo_tag_from_original_text(&p);
  std::string s(p.data ? p.data : "", p.data ? p.length : 0);
  for (char& c : s) c = char(tolower(uint8_t(c)));
  return s;
}

// The text of a subtree, without recursion.
void collectText(const GumboNode* root, std::string* out) {
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
      *out += n->v.text.text;
    } else if (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE) {
      if (n->v.element.tag == GUMBO_TAG_BR) *out += '\n';
      const GumboVector& c = n->v.element.children;
      // Pushed last to first, so that the first child is popped first and the text comes out in
      // document order.
      for (unsigned i = c.length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(c.data[i]));
    }
  }
}

// Called just before a block is written. The first block of a walk gets no empty line above it;
// the count rises even while tight, so blocks written inside a list still count once the list
// ends.
void separate(Walk* w) {
  if (w->blocks++ > 0 && w->tight == 0) blankLine(w->m);
}

void flush(Walk* w) {
  bool shows = false;
  for (const Atom& a : *w->cur) shows = shows || a.kind == ATOM_CHAR;
  // Breaks at the end make no empty lines: the next block is set apart anyway.
  while (!w->cur->empty() && w->cur->back().kind != ATOM_CHAR) w->cur->pop_back();
  if (shows) {
    separate(w);
    emitWrapped(w->m, *w->cur, w->line);
  }
  w->cur->clear();
  emitNotes(w->m, w->notes, w->line);
  w->notes.clear();
}

// A <br>: a line end, but a run of them leaves at most one empty line and none before
// the text.
void lineBreak(Walk* w, int color) {
  int breaks = 0;
  size_t k = w->cur->size();
  for (; k > 0 && (*w->cur)[k - 1].kind != ATOM_CHAR; k--) breaks += (*w->cur)[k - 1].kind == ATOM_BREAK;
  if (k == 0 || breaks >= 2) return;
  w->cur->push_back(Atom{0, int8_t(color), ATOM_BREAK});
}

void walkChildren(Walk* w, const GumboNode* n, int depth);

void walkList(Walk* w, const GumboNode* list, bool ordered, int depth) {
  Md* m = w->m;
  long long number = 1;
  if (ordered) {
    std::string start = attribute(list->v.element, "start");
    // As a browser: a start that does not fit in 32 bits is no start at all.
    if (!start.empty()) {
      // strtoll sets errno on overflow but never resets it, so an old error would reject a good
      // number. With start="3000000000" errno stays 0, but the value exceeds INT32_MAX and the
      // list begins at 1.
      errno = 0;
      long long v = strtoll(start.c_str(), nullptr, 10);
      if (errno == 0 && v >= INT32_MIN && v <= INT32_MAX) number = v;
    }
  }
  // Chosen before the depth is raised: a list at depth 0 gets 0x07, one nested in it 0xF9, the
  // next 0x07 again. Ordered lists leave the depth alone and so do not disturb the alternation.
  uint8_t bullet = kBullets[m->bulletDepth % 2];
  if (!ordered) m->bulletDepth++;
  const GumboVector& c = list->v.element.children;
  for (unsigned i = 0; i < c.length; i++) {
    const GumboNode* item = static_cast<const GumboNode*>(c.data[i]);
    if (item->type != GUMBO_NODE_ELEMENT) continue;
    // An element in the list that is no item shows its content without a marker and does not use
    // up a number.
    if (item->v.element.tag != GUMBO_TAG_LI) {
      walkChildren(w, item, depth + 1);
      flush(w);
      continue;
    }
    Level l;
    l.firstPending = true;
    appendAscii("  ", kTextColor, &l.first);
    if (ordered) {
      for (char ch : std::to_string(number++) + ".") l.first.push_back(Atom{uint8_t(ch), kTextColor, ATOM_CHAR});
    } else {
      l.first.push_back(Atom{bullet, kTextColor, ATOM_CHAR});
    }
    l.first.push_back(Atom{' ', kTextColor, ATOM_CHAR});
    // Later lines are indented by the width of the marker: "  10. " takes six columns, so its text
    // continues under the seventh.
    l.rest.assign(l.first.size(), Atom{' ', kTextColor, ATOM_CHAR});
    m->levels.push_back(l);
    w->tight++;
    walkChildren(w, item, depth + 1);
    // The item's last text must be written while its level is still in place, and before the test
    // below can tell whether the marker has been used.
    flush(w);
    // An item that wrote nothing still gets a line, so its bullet or number shows.
    if (m->levels.back().firstPending) emitLine(m, Atoms(), w->line);
    w->tight--;
    m->levels.pop_back();
  }
  if (!ordered) m->bulletDepth--;
}

// Rows of a table, through its row groups.
void gatherRows(Walk* w, const GumboNode* n, bool headerGroup, std::vector<TableRow>* rows,
                std::vector<std::string>* links, int depth) {
  const GumboVector& c = n->v.element.children;
  for (unsigned i = 0; i < c.length; i++) {
    const GumboNode* k = static_cast<const GumboNode*>(c.data[i]);
    if (k->type != GUMBO_NODE_ELEMENT) continue;
    GumboTag t = k->v.element.tag;
    if (t == GUMBO_TAG_THEAD || t == GUMBO_TAG_TBODY || t == GUMBO_TAG_TFOOT) {
      gatherRows(w, k, t == GUMBO_TAG_THEAD, rows, links, depth + 1);
    } else if (t == GUMBO_TAG_TR) {
      TableRow row;
      row.header = headerGroup;
      const GumboVector& cells = k->v.element.children;
      for (unsigned j = 0; j < cells.length; j++) {
        const GumboNode* cell = static_cast<const GumboNode*>(cells.data[j]);
        if (cell->type != GUMBO_NODE_ELEMENT) continue;
        GumboTag ct = cell->v.element.tag;
        if (ct != GUMBO_TAG_TD && ct != GUMBO_TAG_TH) continue;
        if (ct == GUMBO_TAG_TH) row.header = true;
        Atoms atoms;
        Walk cw{w->m, w->line, &atoms, {ct == GUMBO_TAG_TH ? w->m->style->strongColor : kTextColor}, links, 0, 1, true,
                {},   nullptr, nullptr};
        walkChildren(&cw, cell, depth + 1);
        row.cells.push_back(atoms);
      }
      rows->push_back(row);
    }
  }
}

// What an element is to the layout.
enum HtmlRole {
  HTML_HIDDEN,   // shows nothing: scripts, styles, embedded documents
  HTML_BREAK,    // <br>
  HTML_IMAGE,    // its alt text, as a Markdown image
  HTML_LINK,     // its text, then the address
  HTML_HEADING,  // h1-h6
  HTML_LIST,     // ul, ol, menu
  HTML_QUOTE,    // blockquote
  HTML_PRE,      // preformatted code
  HTML_RULE,     // hr
  HTML_TABLE,
  HTML_BLOCK,   // its own lines: paragraphs, sections, list items
  HTML_INLINE,  // runs on in the text, perhaps in a colour of its own
};

// Tags not named here, unknown ones included, count as inline, so their text is kept. The html and
// body elements that the parser puts around every fragment are plain blocks, which lets the walk
// pass through them to the content.
HtmlRole roleOf(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT: return HTML_HIDDEN;
    case GUMBO_TAG_BR: return HTML_BREAK;
    case GUMBO_TAG_IMG: return HTML_IMAGE;
    case GUMBO_TAG_A: return HTML_LINK;
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6: return HTML_HEADING;
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_MENU: return HTML_LIST;
    case GUMBO_TAG_BLOCKQUOTE: return HTML_QUOTE;
    case GUMBO_TAG_PRE: return HTML_PRE;
    case GUMBO_TAG_HR: return HTML_RULE;
    case GUMBO_TAG_TABLE: return HTML_TABLE;
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_HTML: return HTML_BLOCK;
    default: return HTML_INLINE;
  }
}

void walkHeading(Walk* w, const GumboNode* n, int depth) {
  Md* m = w->m;
  flush(w);
  Atoms heading;
  Walk hw{m, w->line, &heading, {m->style->headingColor}, nullptr, 0, 1, false, {}, w->linksLeft, w->shown};
  walkChildren(&hw, n, depth);
  emitHeading(m, heading, int(n->v.element.tag - GUMBO_TAG_H1) + 1, w->line);
  w->blocks++;
}

void walkQuote(Walk* w, const GumboNode* n, int depth) {
  Md* m = w->m;
  flush(w);
  separate(w);
  Level l;
  l.firstPending = false;
  l.first = {Atom{kQuoteBar, int8_t(m->style->dimColor), ATOM_CHAR}, Atom{' ', int8_t(m->style->dimColor), ATOM_CHAR}};
  l.rest = l.first;
  m->levels.push_back(l);
  // Counting restarts inside the quote: separate has just dealt with the space above it, and the
  // first paragraph would otherwise add an empty line of its own under the bar. The outer count
  // returns afterwards.
  int blocks = w->blocks;
  w->blocks = 0;
  walkChildren(w, n, depth);
  flush(w);
  w->blocks = blocks;
  m->levels.pop_back();
}

void walkPre(Walk* w, const GumboNode* n) {
  flush(w);
  separate(w);
  std::string code;
  collectText(n, &code);
  // Line ends next to the tags are not part of the code: "\na\nb\n\n" becomes "a\nb". Only one is
  // taken at the start, so further empty lines there are kept.
  if (!code.empty() && code[0] == '\n') code.erase(0, 1);
  while (!code.empty() && code.back() == '\n') code.pop_back();
  emitCodeLines(w->m, code.c_str(), w->line);
}

void walkRule(Walk* w) {
  flush(w);
  separate(w);
  Atoms rule(size_t(contentWidth(w->m)), Atom{kRuleThin, int8_t(w->m->style->dimColor), ATOM_CHAR});
  emitLine(w->m, rule, w->line);
}

void walkTable(Walk* w, const GumboNode* n, int depth) {
  flush(w);
  std::vector<TableRow> rows;
  std::vector<std::string> links;
  gatherRows(w, n, false, &rows, &links, depth);
  // Tested before separate, so a table without rows leaves no empty line behind.
  if (rows.empty()) return;
  separate(w);
  emitTable(w->m, rows, std::vector<char>(), w->line, links);
}

void walkElement(Walk* w, const GumboNode* n, int depth) {
  Md* m = w->m;
  int color = w->colors.back();
  const GumboElement& e = n->v.element;
  switch (roleOf(e.tag)) {
    case HTML_HIDDEN: return;
    case HTML_BREAK: lineBreak(w, color); return;
    case HTML_IMAGE: appendImage(m, attribute(e, "alt"), attribute(e, "src"), w->line, w->cur); return;
    case HTML_LINK: {
      size_t from = w->cur->size();
      walkChildren(w, n, depth);
      std::string href = attribute(e, "href");
      int left = w->linksLeft ? --(*w->linksLeft)[href] : 0;
      if (!w->addresses) return;
      if (!w->links && w->shown) {
        bool empty = std::none_of(w->cur->begin() + ptrdiff_t(from), w->cur->end(),
                                  [](const Atom& a) { return a.kind == ATOM_CHAR; });
        if ((empty && left > 0) || w->shown->count(href)) return;  // shown with its text, once
        w->shown->insert(href);
      }
      bool badge = imageAlone(m, w->cur, from);
      std::vector<std::string>* list = w->links ? w->links : badge ? &w->notes : nullptr;
      appendAddress(m, w->cur, list, href, from, color, w->line);
      return;
    }
    case HTML_HEADING: walkHeading(w, n, depth); return;
    case HTML_LIST:
      flush(w);
      separate(w);
      walkList(w, n, e.tag == GUMBO_TAG_OL, depth);
      return;
    case HTML_QUOTE: walkQuote(w, n, depth); return;
    case HTML_PRE: walkPre(w, n); return;
    case HTML_RULE: walkRule(w); return;
    case HTML_TABLE: walkTable(w, n, depth); return;
    case HTML_BLOCK:
      flush(w);
      // A summary line is marked as the handle of what it folds away.
      if (e.tag == GUMBO_TAG_SUMMARY)
        w->cur->insert(w->cur->end(), {Atom{kSummaryMark, int8_t(m->style->strongColor), ATOM_CHAR},
                                       Atom{' ', kTextColor, ATOM_SPACE}});
      walkChildren(w, n, depth);
      flush(w);
      return;
    case HTML_INLINE: {
      int c = tagColor(*m->style, tagName(n));
      size_t from = w->cur->size();
      if (c != -2) w->colors.push_back(c);
      walkChildren(w, n, depth);
      if (c != -2) w->colors.pop_back();
      if (e.tag == GUMBO_TAG_SUP || e.tag == GUMBO_TAG_SUB)
        scriptAtoms(w->cur, from, m->style->utf8, e.tag == GUMBO_TAG_SUB);
      return;
    }
  }
}

void walkNode(Walk* w, const GumboNode* n, int depth) {
  int color = w->colors.back();
  if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
    appendUtf8(w->m, n->v.text.text, strlen(n->v.text.text), color, false, w->line, w->cur);
    return;
  }
  if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE) return;  // comments, the document
  if (depth > kMaxHtmlDepth) {
    if (!w->m->htmlNestingNoted) noteChange(w->m, CHANGE_HTML_NESTING, w->line, 0, "");
    w->m->htmlNestingNoted = true;
    std::string text;
    collectText(n, &text);
    appendUtf8(w->m, text.data(), text.size(), color, false, w->line, w->cur);
    return;
  }
  walkElement(w, n, depth);
}

void walkChildren(Walk* w, const GumboNode* n, int depth) {
  const GumboVector& c = n->v.element.children;
  for (unsigned i = 0; i < c.length; i++) walkNode(w, static_cast<const GumboNode*>(c.data[i]), depth + 1);
}

// The HTML parser's tree building looks through its open elements for most tags, so
// its time grows with the square of the nesting: deeper than the walk follows, tags are
// left out before it parses, their text kept as running text. The open elements are
// modelled as the parser keeps them, closely enough: an element a later tag closes
// implicitly is closed here too, and where the model cannot tell it keeps the element
// open (a deeper estimate only flattens sooner). Searches look this far down at most.
constexpr size_t kModelSearch = 512;

struct OpenElement {
  GumboTag tag;
  std::string name;  // for tags the parser does not know
  bool dropped;      // left out: deeper than the cap
};

struct NestingCap {
  std::vector<OpenElement> open;
  int kept = 0;  // open elements not dropped
  bool changed = false;
  std::string out;
};

bool isVoidTag(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
    case GUMBO_TAG_IMAGE:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_BODY: return true;  // the last three are merged, never nested
    default: return false;
  }
}

// Elements a search for an implicitly closed li, dt, dd or p looks past.
bool isPhrasing(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_A:
    case GUMBO_TAG_ABBR:
    case GUMBO_TAG_B:
    case GUMBO_TAG_BDI:
    case GUMBO_TAG_BDO:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_DEL:
    case GUMBO_TAG_DFN:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_I:
    case GUMBO_TAG_INS:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_LABEL:
    case GUMBO_TAG_MARK:
    case GUMBO_TAG_NOBR:
    case GUMBO_TAG_Q:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SAMP:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP:
    case GUMBO_TAG_TIME:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
    case GUMBO_TAG_VAR: return true;
    default: return false;
  }
}

// Elements an end tag does not close across.
bool isScopeBoundary(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_MARQUEE:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_APPLET: return true;
    default: return false;
  }
}

// Start tags that close an open p.
bool closesParagraph(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_TABLE: return true;
    default: return false;
  }
}

bool isHeadingTag(GumboTag t) { return t >= GUMBO_TAG_H1 && t <= GUMBO_TAG_H6; }

bool sameElement(const OpenElement& e, GumboTag tag, const std::string& name) {
  return e.tag == tag && (tag != GUMBO_TAG_UNKNOWN || e.name == name);
}

void popTo(NestingCap* c, size_t size) {
  while (c->open.size() > size) {
    if (!c->open.back().dropped) c->kept--;
    c->open.pop_back();
  }
}

// The open element `pick` finds from the top, past those `skip` accepts, or none (-1).
template <typename Pick, typename Skip>
long findOpen(const NestingCap* c, Pick pick, Skip skip) {
  size_t n = c->open.size();
  for (size_t k = 0; k < n && k < kModelSearch; k++) {
    const OpenElement& e = c->open[n - 1 - k];
    if (pick(e.tag)) return long(n - 1 - k);
    if (!skip(e.tag)) return -1;
  }
  return -1;
}

// What a start tag closes before it opens.
void implicitCloses(NestingCap* c, GumboTag t) {
  long at = -1;
  auto any = [](GumboTag) { return true; };
  if (t == GUMBO_TAG_LI) {
    at = findOpen(
        c, [](GumboTag x) { return x == GUMBO_TAG_LI; }, isPhrasing);
  } else if (t == GUMBO_TAG_DT || t == GUMBO_TAG_DD) {
    at = findOpen(
        c, [](GumboTag x) { return x == GUMBO_TAG_DT || x == GUMBO_TAG_DD; }, isPhrasing);
  } else if (t == GUMBO_TAG_TD || t == GUMBO_TAG_TH) {
    at = findOpen(
        c, [](GumboTag x) { return x == GUMBO_TAG_TD || x == GUMBO_TAG_TH; },
        [](GumboTag x) { return x != GUMBO_TAG_TR && x != GUMBO_TAG_TABLE; });
  } else if (t == GUMBO_TAG_TR) {
    at = findOpen(
        c, [](GumboTag x) { return x == GUMBO_TAG_TR; }, [](GumboTag x) { return x != GUMBO_TAG_TABLE; });
  } else if (t == GUMBO_TAG_TBODY || t == GUMBO_TAG_THEAD || t == GUMBO_TAG_TFOOT || t == GUMBO_TAG_CAPTION ||
             t == GUMBO_TAG_COLGROUP) {
    long table = findOpen(
        c, [](GumboTag x) { return x == GUMBO_TAG_TABLE; }, any);
    if (table >= 0) at = table + 1;
  } else if (t == GUMBO_TAG_OPTION || t == GUMBO_TAG_OPTGROUP) {
    at = findOpen(
        c, [](GumboTag x) { return x == GUMBO_TAG_OPTION; }, [](GumboTag) { return false; });
  } else if (t == GUMBO_TAG_RB || t == GUMBO_TAG_RT || t == GUMBO_TAG_RP || t == GUMBO_TAG_RTC) {
    at = findOpen(
        c, [](GumboTag x) { return x == GUMBO_TAG_RB || x == GUMBO_TAG_RT || x == GUMBO_TAG_RP; },
        [](GumboTag) { return false; });
  } else if (isHeadingTag(t) && !c->open.empty() && isHeadingTag(c->open.back().tag)) {
    at = long(c->open.size() - 1);
  }
  if (at >= 0) popTo(c, size_t(at));
  if (closesParagraph(t)) {
    at = findOpen(
        c, [](GumboTag x) { return x == GUMBO_TAG_P; }, [](GumboTag x) { return isPhrasing(x) && x != GUMBO_TAG_DIV; });
    if (at >= 0) popTo(c, size_t(at));
  }
}

size_t tagNameEnd(const char* s, size_t i, size_t n) {
  while (i < n && (isalnum(uint8_t(s[i])) || s[i] == '-' || s[i] == ':' || s[i] == '_')) i++;
  return i;
}

// Past the '>' that ends a tag from i, quoted values skipped; n when there is none.
size_t tagEnd(const char* s, size_t i, size_t n) {
  char quote = 0;
  for (; i < n; i++) {
    if (quote) {
      if (s[i] == quote) quote = 0;
    } else if (s[i] == '"' || s[i] == '\'') {
      quote = s[i];
    } else if (s[i] == '>') {
      return i + 1;
    }
  }
  return n;
}

// A tag left out: a block's place still separates the words around it.
void dropTag(NestingCap* c, GumboTag t) {
  c->changed = true;
  if (roleOf(t) != HTML_INLINE) c->out += ' ';
}

// Elements whose content is text up to their end tag.
bool isRawText(GumboTag t) {
  return t == GUMBO_TAG_SCRIPT || t == GUMBO_TAG_STYLE || t == GUMBO_TAG_TEXTAREA || t == GUMBO_TAG_TITLE ||
         t == GUMBO_TAG_XMP || t == GUMBO_TAG_IFRAME || t == GUMBO_TAG_NOEMBED || t == GUMBO_TAG_NOFRAMES;
}

// The end of a raw text element's content from i: the start of its end tag, or n.
size_t rawTextEnd(const char* s, size_t i, size_t n, const std::string& name) {
  for (; i + 1 < n; i++)
    if (s[i] == '<' && s[i + 1] == '/' && i + 2 + name.size() <= n &&
        strncasecmp(s + i + 2, name.c_str(), name.size()) == 0)
      return i;
  return n;
}

// The HTML with every tag nested deeper than `cap` left out; false when none was.
bool capNesting(const char* s, size_t n, int cap, std::string* out) {
  NestingCap c;
  c.out.reserve(n);
  size_t i = 0;
  while (i < n) {
    const char* lt = static_cast<const char*>(memchr(s + i, '<', n - i));
    size_t at = lt ? size_t(lt - s) : n;
    c.out.append(s + i, at - i);
    i = at;
    if (i >= n) break;
    if (n - i >= 4 && memcmp(s + i, "<!--", 4) == 0) {
      const char* close = static_cast<const char*>(memmem(s + i + 4, n - i - 4, "-->", 3));
      size_t end = close ? size_t(close - s) + 3 : n;
      c.out.append(s + i, end - i);
      i = end;
      continue;
    }
    bool closing = i + 1 < n && s[i + 1] == '/';
    size_t nameStart = i + (closing ? 2 : 1);
    size_t nameEnd = tagNameEnd(s, nameStart, n);
    if (nameEnd == nameStart || !isalpha(uint8_t(s[nameStart]))) {  // no tag: text, a declaration
      size_t end = s[i + 1 < n ? i + 1 : i] == '!' || s[i + 1 < n ? i + 1 : i] == '?' ? tagEnd(s, i + 1, n) : i + 1;
      c.out.append(s + i, end - i);
      i = end;
      continue;
    }
    std::string name(s + nameStart, nameEnd - nameStart);
    for (char& ch : name) ch = char(tolower(uint8_t(ch)));
    GumboTag t = gumbo_tagn_enum(name.data(), unsigned(name.size()));
    if (t != GUMBO_TAG_UNKNOWN) name.clear();
    size_t end = tagEnd(s, nameEnd, n);
    bool selfClosing = end >= 2 && end <= n && s[end - 1] == '>' && s[end - 2] == '/';
    if (closing) {
      size_t size = c.open.size();
      long found = -1;
      for (size_t k = 0; k < size && k < kModelSearch; k++) {
        const OpenElement& e = c.open[size - 1 - k];
        if (sameElement(e, t, name)) {
          found = long(size - 1 - k);
          break;
        }
        if (isScopeBoundary(e.tag)) break;
      }
      bool dropped = found >= 0 && c.open[size_t(found)].dropped;
      if (found >= 0) popTo(&c, size_t(found));
      if (dropped) dropTag(&c, t);
      else c.out.append(s + i, end - i);
      i = end;
      continue;
    }
    implicitCloses(&c, t);
    bool opens = !isVoidTag(t) && !(selfClosing && t == GUMBO_TAG_UNKNOWN);
    bool drop = opens && c.kept >= cap;
    if (drop) dropTag(&c, t);
    else c.out.append(s + i, end - i);
    i = end;
    if (opens) {
      c.open.push_back(OpenElement{t, name, drop});
      if (!drop) c.kept++;
    }
    if (opens && isRawText(t)) {
      std::string tagText = gumbo_normalized_tagname(t);
      size_t stop = rawTextEnd(s, i, n, tagText);
      // The content of a hidden element left out goes with it.
      if (!drop || roleOf(t) != HTML_HIDDEN) c.out.append(s + i, stop - i);
      i = stop;
    }
  }
  if (c.changed) *out = std::move(c.out);
  return c.changed;
}

}  // namespace

void renderHtmlBlock(Md* m, const char* html, size_t n, int line) {
  std::string capped;
  m->htmlNestingNoted = capNesting(html, n, kMaxHtmlDepth, &capped);
  if (m->htmlNestingNoted) {
    noteChange(m, CHANGE_HTML_NESTING, line, 0, "");
    html = capped.data();
    n = capped.size();
  }
  const GumboOptions options = parserOptions();
  GumboOutput* out = gumbo_parse_with_options(&options, html, n);
  if (!out) return;
  Atoms text;
  std::unordered_map<std::string, int> linksLeft;
  std::unordered_set<std::string> shown;
  countLinks(out->root, &linksLeft);
  Walk w{m, line, &text, {kTextColor}, nullptr, 0, 0, true, {}, &linksLeft, &shown};
  walkNode(&w, out->root, 0);
  flush(&w);
  gumbo_destroy_output(&options, out);
}

void readInlineTag(const char* html, HtmlTag* tag) {
  *tag = HtmlTag();
  if (!html || html[0] != '<') return;
  const char* p = html + 1;
  if (*p == '/') {
    tag->closing = true;
    p++;
  }
  // Comments, declarations and processing instructions are no tags.
  while (isalnum(uint8_t(*p)) || *p == '-') tag->name += char(tolower(uint8_t(*p++)));
  if (tag->name.empty() || tag->closing) return;
  const GumboOptions options = parserOptions();
  GumboOutput* out = gumbo_parse_with_options(&options, html, strlen(html));
  if (!out) return;
  // The first element of that name, for its attributes as the parser decoded them.
  std::vector<const GumboNode*> stack{out->root};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (n->type != GUMBO_NODE_ELEMENT) continue;
    if (n != out->root && tagName(n) == tag->name) {
      tag->href = attribute(n->v.element, "href");
      tag->alt = attribute(n->v.element, "alt");
      tag->src = attribute(n->v.element, "src");
      break;
    }
    const GumboVector& c = n->v.element.children;
    for (unsigned i = c.length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(c.data[i]));
  }
  gumbo_destroy_output(&options, out);
}
