// HTML inside Markdown, read with the HTML5 parser (gumbo) and laid out as a browser
// shows it: its text, headings as headings, line breaks, images and links as the
// Markdown ones, the line structure of paragraphs, lists, quotes and simple tables.
// Comments, scripts and styles show nothing.
#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "tools/markdown_layout.h"

namespace {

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

std::string attribute(const GumboElement& e, const char* name) {
  GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
  return a && a->value ? a->value : "";
}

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
      for (unsigned i = c.length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(c.data[i]));
    }
  }
}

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
      errno = 0;
      long long v = strtoll(start.c_str(), nullptr, 10);
      if (errno == 0 && v >= INT32_MIN && v <= INT32_MAX) number = v;
    }
  }
  uint8_t bullet = kBullets[m->bulletDepth % 2];
  if (!ordered) m->bulletDepth++;
  const GumboVector& c = list->v.element.children;
  for (unsigned i = 0; i < c.length; i++) {
    const GumboNode* item = static_cast<const GumboNode*>(c.data[i]);
    if (item->type != GUMBO_NODE_ELEMENT) continue;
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
    l.rest.assign(l.first.size(), Atom{' ', kTextColor, ATOM_CHAR});
    m->levels.push_back(l);
    w->tight++;
    walkChildren(w, item, depth + 1);
    flush(w);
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
      if (e.tag == GUMBO_TAG_SUP) superscriptAtoms(w->cur, from);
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

}  // namespace

void renderHtmlBlock(Md* m, const char* html, size_t n, int line) {
  GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, html, n);
  if (!out) return;
  Atoms text;
  std::unordered_map<std::string, int> linksLeft;
  std::unordered_set<std::string> shown;
  countLinks(out->root, &linksLeft);
  Walk w{m, line, &text, {kTextColor}, nullptr, 0, 0, true, {}, &linksLeft, &shown};
  walkNode(&w, out->root, 0);
  flush(&w);
  gumbo_destroy_output(&kGumboDefaultOptions, out);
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
  GumboOutput* out = gumbo_parse(html);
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
  gumbo_destroy_output(&kGumboDefaultOptions, out);
}
