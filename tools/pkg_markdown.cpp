// Markdown sources: parsed by cmark-gfm (CommonMark with GitHub's extensions), laid out
// for the viewer as code page 437 lines with inline colour codes and index entries,
// the same intermediate the brace markup produces. Nothing in a source is refused:
// what cannot be stored as it stands takes its closest form and is reported.
#include "tools/pkg_markdown.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "format/doc_format.h"
#include "platform/cp437.h"
#include "tools/markdown_layout.h"
#include "tools/pkg_error.h"
#include "tools/pkg_text_forms.h"
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
// The parser's record, for the link reference definitions of the other pieces.
#include <cmark-gfm/parser.h>
#include <cmark-gfm_version.h>

// The pieces read and fill cmark-gfm's own records (the reference map, a footnote
// definition's label), which its headers give for this release; another one needs a
// look at them first.
static_assert(CMARK_GFM_VERSION == ((0 << 24) | (29 << 16) | (0 << 8) | 6), "cmark-gfm's records as of 0.29.0.gfm.6");

namespace {

constexpr uint8_t kBullets[2] = {0x07, 0xF9};  // •, ∙ by list depth
constexpr uint8_t kQuoteBar = 0xB3;            // │
constexpr uint8_t kRuleThin = 0xC4;            // ─

// The length of a front matter block at the start: a line "---", lines of which the
// first is "key: value", and a closing "---" or "..." within 200 lines. 0 when none.
size_t frontMatterEnd(const uint8_t* p, size_t n) {
  auto lineAt = [&](size_t at, size_t* next) {
    size_t e = at;
    while (e < n && p[e] != '\n') e++;
    *next = e < n ? e + 1 : n;
    size_t len = e - at;
    if (len > 0 && p[e - 1] == '\r') len--;
    return std::string(reinterpret_cast<const char*>(p + at), len);
  };
  size_t at = 0, next = 0;
  if (lineAt(at, &next) != "---") return 0;
  at = next;
  std::string first = lineAt(at, &next);
  size_t colon = first.find(':');
  if (colon == std::string::npos || colon == 0) return 0;
  for (size_t k = 0; k < colon; k++)
    if (!isalnum(uint8_t(first[k])) && first[k] != '_' && first[k] != '-') return 0;
  for (int lines = 0; lines < 200 && at < n; lines++) {
    std::string l = lineAt(at, &next);
    if (l == "---" || l == "...") return next;
    at = next;
  }
  return 0;
}

// The front matter's title (its "title:", else its "metaTitle:"), quotes taken off, and
// the line it stands on; "" when it has none.
std::string frontMatterTitle(const uint8_t* p, size_t n, int* line) {
  std::string found[2];
  int at[2] = {0, 0};
  int l = 1;
  for (size_t start = 0; start < n; l++) {
    size_t e = start;
    while (e < n && p[e] != '\n') e++;
    std::string text(reinterpret_cast<const char*>(p + start), e - start);
    start = e + 1;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    for (int k = 0; k < 2; k++) {
      const char* key = k == 0 ? "title:" : "metaTitle:";
      if (text.compare(0, strlen(key), key) != 0 || !found[k].empty()) continue;
      std::string v = text.substr(strlen(key));
      v.erase(0, v.find_first_not_of(" \t"));
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
      if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
      if (v == ">" || v == "|") v.clear();  // a folded block: not a one-line title
      found[k] = v;
      at[k] = l;
    }
  }
  int k = found[0].empty() ? 1 : 0;
  *line = at[k];
  return found[k];
}

// The source as cmark reads it: invalid UTF-8 and zero bytes as U+FFFD, letters and
// their combining accents composed; where each character that needs a form first
// stands is kept for the warnings.
std::string cleanSource(Md* m, const uint8_t* src, size_t n) {
  std::string clean;
  clean.reserve(n);
  size_t i = 0;
  if (n >= 3 && src[0] == 0xEF && src[1] == 0xBB && src[2] == 0xBF) i = 3;
  int line = 1, column = 1;
  bool marks = false;
  static const char kReplacement[] = "\xEF\xBF\xBD";
  // A YAML front matter block (site generators' metadata) is no text of the document:
  // its lines stay as empty lines, so that line numbers hold.
  size_t matter = frontMatterEnd(src + i, n - i);
  int titleLine = 0;
  std::string matterTitle = frontMatterTitle(src + i, matter, &titleLine);
  if (!matterTitle.empty()) {
    Atoms atoms;
    appendUtf8(m, matterTitle.data(), matterTitle.size(), kTextColor, false, titleLine, &atoms);
    for (const Atom& a : atoms) appendAtomText(a, m->style->utf8, &m->matterTitle);
  }
  for (size_t k = 0; k < matter; k++)
    if (src[i + k] == '\n') {
      clean.push_back('\n');
      line++;
    }
  i += matter;
  while (i < n) {
    uint8_t c = src[i];
    if (c >= 0x20 && c < 0x7F) {
      clean.push_back(char(c));
      column++;
      i++;
      continue;
    }
    if (c == '\n' || c == '\r' || c == '\t') {
      clean.push_back(char(c));
      if (c == '\r' && i + 1 < n && src[i + 1] == '\n') clean.push_back(char(src[++i]));
      if (c != '\t') {
        line++;
        column = 0;
      }
      column++;
      i++;
      continue;
    }
    uint32_t cp;
    int used = c == 0 ? -1 : decodeUtf8(src + i, n - i, &cp);
    if (used <= 0) {
      cp = 0xFFFD;
      used = 1;
      clean += kReplacement;
    } else {
      clean.append(reinterpret_cast<const char*>(src + i), size_t(used));
    }
    if (!hasCp437Form(cp)) m->firstAt.emplace(cp, std::make_pair(line, column));
    int8_t cat = cp >= 0x300 ? u_charType(UChar32(cp)) : 0;
    if (cat == U_NON_SPACING_MARK || cat == U_COMBINING_SPACING_MARK || cat == U_ENCLOSING_MARK) marks = true;
    column++;
    i += size_t(used);
  }
  return marks ? composeUtf8(clean) : clean;
}

// The nearest line number cmark knows for a node, in the whole source.
int lineOf(const Md* m, cmark_node* node) {
  for (; node; node = cmark_node_parent(node)) {
    int l = cmark_node_get_start_line(node);
    if (l > 0) return m->lineBase + l;
  }
  return 0;
}

bool isExtension(cmark_node* node, const char* name) {
  const char* t = cmark_node_get_type_string(node);
  return t && strcmp(t, name) == 0;
}

// The text of a node's inlines without any styling.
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
      case CMARK_NODE_CODE_BLOCK: {
        const char* lit = cmark_node_get_literal(cur);
        if (lit) s += lit;
        break;
      }
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK:
      case CMARK_NODE_PARAGRAPH:
      case CMARK_NODE_HEADING: s += ' '; break;
      default: break;
    }
  }
  cmark_iter_free(it);
  return s;
}

// One block's inline walk: the colour in force and the spans and links still open.
struct InlineWalk {
  Md* m;
  Atoms* out;
  std::vector<std::string>* links;
  std::vector<std::string>* notes;  // badges' addresses, listed after the block
  bool addresses;
  std::vector<int> colors;
  std::vector<size_t> marks;                              // colours' size at each cmark span
  std::vector<std::pair<std::string, size_t>> htmlSpans;  // open HTML spans: tag, colours' size
  std::vector<std::pair<std::string, size_t>> htmlLinks;  // open <a>: address, text start
  std::vector<size_t> linkStarts;
  std::vector<size_t> superscripts;  // where each open <sup> or <sub> began
};

// Where a link's address goes: a table's numbered list, the block's notes for a badge,
// else (nullptr) after its text.
std::vector<std::string>* addressList(InlineWalk* w, size_t textFrom) {
  bool badge = imageAlone(w->m, w->out, textFrom);
  if (w->links) return w->links;
  return badge ? w->notes : nullptr;
}

// Emphasis, strong emphasis or strikethrough opens or closes its colour; HTML spans
// opened inside it close with it.
void inlineSpan(InlineWalk* w, cmark_node_type type, bool enter) {
  const MarkdownStyle& st = *w->m->style;
  if (enter) {
    w->marks.push_back(w->colors.size());
    w->colors.push_back(type == CMARK_NODE_EMPH     ? st.emphasisColor
                        : type == CMARK_NODE_STRONG ? st.strongColor
                                                    : st.dimColor);
  } else if (!w->marks.empty()) {
    w->colors.resize(w->marks.back());
    while (!w->htmlSpans.empty() && w->htmlSpans.back().second >= w->marks.back()) w->htmlSpans.pop_back();
    w->marks.pop_back();
  }
}

// An inline HTML tag: a break, an image, a link's start or end, or a colour span.
void inlineHtml(InlineWalk* w, cmark_node* cur, int color, int line) {
  HtmlTag tag;
  readInlineTag(cmark_node_get_literal(cur), &tag);
  if (tag.name.empty()) return;
  if (tag.name == "br") {
    w->out->push_back(Atom{0, int8_t(color), ATOM_BREAK});
  } else if (tag.name == "img") {
    if (!tag.closing) appendImage(w->m, tag.alt, tag.src, line, w->out);
  } else if (tag.name == "a") {
    if (!tag.closing) {
      w->htmlLinks.push_back({tag.href, w->out->size()});
    } else if (!w->htmlLinks.empty()) {
      size_t from = w->htmlLinks.back().second;
      if (w->addresses) appendAddress(w->m, w->out, addressList(w, from), w->htmlLinks.back().first, from, color, line);
      w->htmlLinks.pop_back();
    }
  } else if (tag.name == "sup" || tag.name == "sub") {
    if (!tag.closing) {
      w->superscripts.push_back(w->out->size());
    } else if (!w->superscripts.empty()) {
      scriptAtoms(w->out, w->superscripts.back(), w->m->style->utf8, tag.name == "sub");
      w->superscripts.pop_back();
    }
  } else if (int c = tagColor(*w->m->style, tag.name); c != -2) {
    if (!tag.closing) {
      w->htmlSpans.push_back({tag.name, w->colors.size()});
      w->colors.push_back(c);
      return;
    }
    for (size_t k = w->htmlSpans.size(); k-- > 0;)
      if (w->htmlSpans[k].first == tag.name) {
        size_t floor = w->marks.empty() ? 1 : w->marks.back() + 1;
        w->colors.resize(std::max(w->htmlSpans[k].second, floor));
        w->htmlSpans.resize(k);
        break;
      }
  }
}

// One node of the walk other than a span. An image's own text is its alt text, so
// the walk skips past it.
void inlineNode(InlineWalk* w, cmark_iter* it, cmark_node* cur, bool enter) {
  const MarkdownStyle& st = *w->m->style;
  int color = w->colors.back();
  int line = lineOf(w->m, cur);
  switch (cmark_node_get_type(cur)) {
    case CMARK_NODE_TEXT: {
      const char* lit = cmark_node_get_literal(cur);
      appendUtf8(w->m, lit, strlen(lit), color, false, line, w->out);
      break;
    }
    case CMARK_NODE_SOFTBREAK: w->out->push_back(Atom{' ', int8_t(color), ATOM_SPACE}); break;
    case CMARK_NODE_LINEBREAK: w->out->push_back(Atom{0, int8_t(color), ATOM_BREAK}); break;
    case CMARK_NODE_CODE: {
      const char* lit = cmark_node_get_literal(cur);
      appendUtf8(w->m, lit, strlen(lit), st.codeColor, false, line, w->out);
      break;
    }
    case CMARK_NODE_HTML_INLINE: inlineHtml(w, cur, color, line); break;
    case CMARK_NODE_LINK:
      if (enter) {
        w->linkStarts.push_back(w->out->size());
      } else if (!w->linkStarts.empty()) {
        const char* url = cmark_node_get_url(cur);
        size_t from = w->linkStarts.back();
        if (w->addresses) appendAddress(w->m, w->out, addressList(w, from), url ? url : "", from, color, line);
        w->linkStarts.pop_back();
      }
      break;
    case CMARK_NODE_IMAGE:
      if (enter) {
        const char* src = cmark_node_get_url(cur);
        appendImage(w->m, plainText(cur), src ? src : "", line, w->out);
        cmark_iter_reset(it, cur, CMARK_EVENT_EXIT);
      }
      break;
    case CMARK_NODE_FOOTNOTE_REFERENCE: {
      if (!enter) break;
      const char* lit = cmark_node_get_literal(cur);
      appendAscii(("[" + std::string(lit ? lit : "") + "]").c_str(), st.dimColor, w->out);
      break;
    }
    default: break;
  }
}

// The inline content of a block as atoms, in `base` colour with emphasis, strong
// emphasis and code in their own. Walked with cmark's iterator, so that deeply nested
// emphasis cannot exhaust the stack.
void flattenInlines(Md* m, cmark_node* block, int base, Atoms* out, std::vector<std::string>* links = nullptr,
                    bool addresses = true, std::vector<std::string>* notes = nullptr) {
  InlineWalk w{m, out, links, notes, addresses, {base}, {}, {}, {}, {}, {}};
  cmark_iter* it = cmark_iter_new(block);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* cur = cmark_iter_get_node(it);
    if (cur == block) continue;
    bool enter = ev == CMARK_EVENT_ENTER;
    cmark_node_type type = cmark_node_get_type(cur);
    if (type == CMARK_NODE_EMPH || type == CMARK_NODE_STRONG || isExtension(cur, "strikethrough"))
      inlineSpan(&w, type, enter);
    else inlineNode(&w, it, cur, enter);
  }
  cmark_iter_free(it);
}

void renderBlocks(Md* m, cmark_node* parent, bool tight, int depth);

void renderHeading(Md* m, cmark_node* node) {
  Atoms atoms;
  flattenInlines(m, node, m->style->headingColor, &atoms, nullptr, false);
  emitHeading(m, atoms, cmark_node_get_heading_level(node), lineOf(m, node));
}

void renderCodeBlock(Md* m, cmark_node* node) {
  const char* lit = cmark_node_get_literal(node);
  int length = 0, offset = 0;
  char fence = 0;
  int line = lineOf(m, node) + (cmark_node_get_fenced(node, &length, &offset, &fence) ? 1 : 0);
  emitCodeLines(m, lit ? lit : "", line);
}

void renderList(Md* m, cmark_node* list, int depth) {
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
  for (cmark_node* item = cmark_node_first_child(list); item; item = cmark_node_next(item)) {
    if (!first && !tight) blankLine(m);
    first = false;
    Level l;
    l.firstPending = true;
    appendAscii("  ", kTextColor, &l.first);
    bool task = isExtension(item, "tasklist");
    if (ordered) {
      std::string num = std::to_string(number++) + delim;
      while (int(num.size()) < markerCells) num.insert(num.begin(), ' ');
      for (char ch : num) l.first.push_back(Atom{uint8_t(ch), kTextColor, ATOM_CHAR});
      if (task) l.first.push_back(Atom{' ', kTextColor, ATOM_CHAR});
    } else if (!task) {
      l.first.push_back(Atom{bullet, kTextColor, ATOM_CHAR});
    }
    if (task) {
      const char* box = cmark_gfm_extensions_get_tasklist_item_checked(item) ? "[x]" : "[ ]";
      for (const char* b = box; *b; b++) l.first.push_back(Atom{uint8_t(*b), kTextColor, ATOM_CHAR});
    }
    l.first.push_back(Atom{' ', kTextColor, ATOM_CHAR});
    l.rest.assign(l.first.size(), Atom{' ', kTextColor, ATOM_CHAR});
    m->levels.push_back(l);
    renderBlocks(m, item, tight, depth + 1);
    // An item with nothing in it still shows its marker.
    if (m->levels.back().firstPending) emitLine(m, Atoms(), lineOf(m, item));
    m->levels.pop_back();
  }
  if (!ordered) m->bulletDepth--;
}

// GitHub's alert quotes: "> [!NOTE]" and the others, shown as a label in its colour.
struct Alert {
  const char* marker;
  const char* label;
  int color;
};
const Alert kAlerts[] = {{"[!NOTE]", "Note", 9},
                         {"[!TIP]", "Tip", 10},
                         {"[!IMPORTANT]", "Important", 13},
                         {"[!WARNING]", "Warning", 14},
                         {"[!CAUTION]", "Caution", 12}};

const Alert* alertOf(cmark_node* quote) {
  cmark_node* para = cmark_node_first_child(quote);
  if (!para || cmark_node_get_type(para) != CMARK_NODE_PARAGRAPH) return nullptr;
  cmark_node* text = cmark_node_first_child(para);
  if (!text || cmark_node_get_type(text) != CMARK_NODE_TEXT) return nullptr;
  cmark_node* after = cmark_node_next(text);
  if (after && cmark_node_get_type(after) != CMARK_NODE_SOFTBREAK && cmark_node_get_type(after) != CMARK_NODE_LINEBREAK)
    return nullptr;
  std::string lit = cmark_node_get_literal(text);
  while (!lit.empty() && lit.back() == ' ') lit.pop_back();
  for (const Alert& a : kAlerts)
    if (strcasecmp(lit.c_str(), a.marker) == 0) return &a;
  return nullptr;
}

void renderQuote(Md* m, cmark_node* node, int depth) {
  const Alert* alert = alertOf(node);
  int color = m->style->dimColor;
  if (alert) color = alert->color == m->style->background ? kTextColor : alert->color;
  Level l;
  l.firstPending = false;
  l.first.push_back(Atom{kQuoteBar, int8_t(color), ATOM_CHAR});
  l.first.push_back(Atom{' ', int8_t(color), ATOM_CHAR});
  l.rest = l.first;
  m->levels.push_back(l);
  if (alert) {
    // The label on its line; the marker and its line end leave the first paragraph.
    Atoms label;
    appendAscii(alert->label, color, &label);
    emitLine(m, label, lineOf(m, node));
    cmark_node* para = cmark_node_first_child(node);
    cmark_node* marker = cmark_node_first_child(para);
    cmark_node* lineEnd = cmark_node_next(marker);
    cmark_node_free(marker);
    if (lineEnd) cmark_node_free(lineEnd);
    if (!cmark_node_first_child(para)) cmark_node_free(para);
  }
  renderBlocks(m, node, false, depth + 1);
  m->levels.pop_back();
}

void renderFootnote(Md* m, cmark_node* node, int depth) {
  if (m->footnotes++ == 0) {
    blankLine(m);
    if (m->text->size() <= size_t(INT32_MAX)) m->headings.push_back(Heading{"Notes", int32_t(m->text->size()), 0});
    Atoms rule(size_t(contentWidth(m) < 20 ? contentWidth(m) : 20),
               Atom{kRuleThin, int8_t(m->style->dimColor), ATOM_CHAR});
    emitLine(m, rule, lineOf(m, node));
  }
  Level l;
  l.firstPending = true;
  appendAscii(("[" + std::to_string(m->footnotes) + "] ").c_str(), m->style->dimColor, &l.first);
  for (Atom& a : l.first) a.kind = ATOM_CHAR;
  l.rest.assign(l.first.size(), Atom{' ', kTextColor, ATOM_CHAR});
  m->levels.push_back(l);
  renderBlocks(m, node, false, depth + 1);
  if (m->levels.back().firstPending) emitLine(m, Atoms(), lineOf(m, node));
  m->levels.pop_back();
}

void renderTable(Md* m, cmark_node* table) {
  const MarkdownStyle& st = *m->style;
  int line = lineOf(m, table);
  int columns = cmark_gfm_extensions_get_table_columns(table);
  const uint8_t* align = cmark_gfm_extensions_get_table_alignments(table);
  if (columns <= 0) return;
  std::vector<TableRow> rows;
  std::vector<std::string> links;
  for (cmark_node* r = cmark_node_first_child(table); r; r = cmark_node_next(r)) {
    TableRow row;
    row.header = cmark_gfm_extensions_get_table_row_is_header(r) != 0;
    for (cmark_node* c = cmark_node_first_child(r); c && int(row.cells.size()) < columns; c = cmark_node_next(c)) {
      Atoms atoms;
      flattenInlines(m, c, row.header ? st.strongColor : kTextColor, &atoms, &links);
      row.cells.push_back(atoms);
    }
    row.cells.resize(size_t(columns));
    rows.push_back(row);
  }
  std::vector<char> aligns(size_t(columns), 0);
  for (int i = 0; align && i < columns; i++) aligns[size_t(i)] = char(align[i]);
  emitTable(m, rows, aligns, line, links);
}

void renderBlock(Md* m, cmark_node* node, int depth) {
  int line = lineOf(m, node);
  if (depth > kMaxDepth) {
    // Past this depth the blocks' words go on as one paragraph.
    noteChange(m, CHANGE_NESTING, line, 0, "");
    Atoms atoms;
    std::string words = plainText(node);
    appendUtf8(m, words.data(), words.size(), kTextColor, false, line, &atoms);
    emitWrapped(m, atoms, line);
    return;
  }
  if (isExtension(node, "table")) return renderTable(m, node);
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_PARAGRAPH: {
      Atoms atoms;
      std::vector<std::string> notes;
      flattenInlines(m, node, kTextColor, &atoms, nullptr, true, &notes);
      bool shows = false;
      for (const Atom& a : atoms) shows = shows || a.kind == ATOM_CHAR;
      if (shows) emitWrapped(m, atoms, line);
      emitNotes(m, notes, line);
      return;
    }
    case CMARK_NODE_HEADING: return renderHeading(m, node);
    case CMARK_NODE_CODE_BLOCK: return renderCodeBlock(m, node);
    case CMARK_NODE_HTML_BLOCK: {
      const char* lit = cmark_node_get_literal(node);
      return renderHtmlBlock(m, lit ? lit : "", lit ? strlen(lit) : 0, line);
    }
    case CMARK_NODE_THEMATIC_BREAK: {
      Atoms rule(size_t(contentWidth(m)), Atom{kRuleThin, int8_t(m->style->dimColor), ATOM_CHAR});
      return emitLine(m, rule, line);
    }
    case CMARK_NODE_LIST: return renderList(m, node, depth);
    case CMARK_NODE_BLOCK_QUOTE: return renderQuote(m, node, depth);
    case CMARK_NODE_FOOTNOTE_DEFINITION: return renderFootnote(m, node, depth);
    default:  // other extension blocks: their children
      return renderBlocks(m, node, false, depth + 1);
  }
}

// Blocks of a container, one empty line between them (none inside a tight list).
void renderBlocks(Md* m, cmark_node* parent, bool tight, int depth) {
  bool first = true;
  for (cmark_node* c = cmark_node_first_child(parent); c; c = cmark_node_next(c)) {
    if (!first && !tight) blankLine(m);
    renderBlock(m, c, depth);
    first = false;
  }
}

// A link reference definition as cmark keeps it (the label normalized).
struct Reference {
  std::string label, url, title;
};

// One piece of the source: the bytes from..to, the source lines before it, and whether
// the paragraph it ends with goes on in the next piece (one longer than a piece).
struct Piece {
  size_t from, to;
  int lineBase;
  bool paragraphGoesOn;
};

cmark_mem* allocator(void) {
  // cmark aborts the process when its allocator gives nullptr; this one never does.
  static cmark_mem mem = {pkgCalloc, pkgRealloc, free};
  return &mem;
}

cmark_parser* newParser(void) {
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser = cmark_parser_new_with_mem(CMARK_OPT_DEFAULT | CMARK_OPT_FOOTNOTES, allocator());
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
    cmark_syntax_extension* ext = cmark_find_syntax_extension(name);
    if (ext) cmark_parser_attach_syntax_extension(parser, ext);
  }
  return parser;
}

std::string chunkText(const cmark_chunk& c) {
  return c.data ? std::string(reinterpret_cast<const char*>(c.data), size_t(c.len)) : std::string();
}

// The definitions cmark has taken from the blocks it closed so far, in source order, the
// first of each label only.
void takeReferences(cmark_parser* parser, std::vector<Reference>* out, std::unordered_set<std::string>* seen) {
  std::vector<const cmark_reference*> refs;
  for (cmark_map_entry* e = parser->refmap->refs; e; e = e->next) refs.push_back(reinterpret_cast<cmark_reference*>(e));
  std::sort(refs.begin(), refs.end(),
            [](const cmark_reference* a, const cmark_reference* b) { return a->entry.age < b->entry.age; });
  for (const cmark_reference* r : refs) {
    const char* label = reinterpret_cast<const char*>(r->entry.label);
    if (seen->insert(label).second) out->push_back(Reference{label, chunkText(r->url), chunkText(r->title)});
  }
}

cmark_chunk chunkOf(const std::string& s) {
  if (s.empty()) return cmark_chunk{nullptr, 0, 0};
  auto* data = static_cast<unsigned char*>(allocator()->calloc(s.size() + 1, 1));
  memcpy(data, s.data(), s.size());
  return cmark_chunk{data, bufsize_t(s.size()), 1};
}

// Every definition of the source, given to a piece's parser before it reads: the first
// of a label wins, as it does in one parse, since the earliest entry is found first.
void giveReferences(cmark_parser* parser, const std::vector<Reference>& refs) {
  cmark_map* map = parser->refmap;
  for (const Reference& r : refs) {
    auto* ref = static_cast<cmark_reference*>(map->mem->calloc(1, sizeof(cmark_reference)));
    auto* label = static_cast<unsigned char*>(map->mem->calloc(r.label.size() + 1, 1));
    memcpy(label, r.label.data(), r.label.size());
    ref->entry.label = label;
    ref->url = chunkOf(r.url);
    ref->title = chunkOf(r.title);
    ref->entry.age = map->size;
    ref->entry.next = map->refs;
    map->refs = &ref->entry;
    map->size++;
  }
}

// cmark's line ends: LF, CR LF and CR.
int lineEndsIn(const std::string& s, size_t from, size_t to) {
  int lines = 0;
  for (size_t i = from; i < to; i++)
    if (s[i] == '\n' || (s[i] == '\r' && (i + 1 >= to || s[i + 1] != '\n'))) lines++;
  return lines;
}

// Where line `line` (from 1) of the text at from begins.
size_t lineStart(const std::string& s, size_t from, int line) {
  size_t i = from;
  for (int l = 1; l < line && i < s.size(); i++)
    if (s[i] == '\n' || (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'))) l++;
  return i;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Where a piece may end, at or after `at`, and whether a paragraph may go on across
// it: a line end between a line of text that no blank or backslash ends (no hard break)
// and one that begins with a letter (so that it cannot open a block of its own); else
// any line end; else a blank before a letter (within one long line); else any later
// line end; else the end.
size_t pieceEnd(const std::string& s, size_t at, size_t pieceBytes, bool* paragraphMayGoOn) {
  size_t n = s.size(), limit = at + pieceBytes < n ? at + pieceBytes : n;
  *paragraphMayGoOn = true;
  const void* lf = memchr(s.data() + at, '\n', limit - at);
  for (size_t i = at; lf && i < limit; i++) {
    if (s[i] != '\n') continue;
    size_t j = i + 1;
    while (j < n && (s[j] == ' ' || s[j] == '\t')) j++;
    size_t e = i > 0 && s[i - 1] == '\r' ? i - 1 : i;
    bool text = e > 0 && s[e - 1] != '\n' && s[e - 1] != '\r';
    if (j < n && isLetter(s[j]) && text && s[e - 1] != ' ' && s[e - 1] != '\\' && s[e - 1] != '\t') return i + 1;
  }
  if (!lf)
    for (size_t i = at; i + 1 < limit; i++)
      if (s[i] == ' ' && isLetter(s[i + 1])) return i + 1;
  *paragraphMayGoOn = false;
  if (!lf) lf = memchr(s.data() + at, '\n', n - at);
  return lf ? size_t(static_cast<const char*>(lf) - s.data()) + 1 : n;
}

// Footnote definitions follow the document, in the order of their first references,
// numbered so. Those at the top level are gathered with their lines, and each piece that
// refers to one is parsed with all of them behind it; the numbers and the definitions
// are then the whole document's (footnotesInPieces). Definitions inside other blocks, or
// more than this of them, and the source is parsed whole.
constexpr size_t kMaxFootnoteBytes = size_t(1) << 20;

struct Footnotes {
  std::string text;                                      // every top-level definition, in source order
  std::vector<std::pair<int, int>> lines;                // each one's first line in text and in the source
  bool whole = false;                                    // parsed in one piece
  std::vector<std::string> labels;                       // in the order of first reference
  std::vector<std::pair<cmark_node*, int>> definitions;  // unlinked, with their line base
};

bool holdsFootnoteDefinition(cmark_node* block) {
  bool found = false;
  cmark_iter* it = cmark_iter_new(block);
  cmark_event_type ev;
  while (!found && (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE)
    found = cmark_node_get_type(cmark_iter_get_node(it)) == CMARK_NODE_FOOTNOTE_DEFINITION;
  cmark_iter_free(it);
  return found;
}

// The top-level blocks of a piece before `last` (nullptr: all): their footnote
// definitions kept, with the source lines before them.
void gatherFootnotes(const std::string& s, size_t pos, int line, cmark_node* root, cmark_node* last, size_t to,
                     Footnotes* f) {
  for (cmark_node* c = cmark_node_first_child(root); c && c != last; c = cmark_node_next(c)) {
    bool definition = cmark_node_get_type(c) == CMARK_NODE_FOOTNOTE_DEFINITION;
    if (!definition) {
      if (holdsFootnoteDefinition(c)) f->whole = true;
      continue;
    }
    size_t from = lineStart(s, pos, cmark_node_get_start_line(c));
    cmark_node* next = cmark_node_next(c);
    size_t end = next && next != last ? lineStart(s, pos, cmark_node_get_start_line(next)) : to;
    int textLine = 1 + lineEndsIn(f->text, 0, f->text.size());
    f->lines.push_back({textLine, line + cmark_node_get_start_line(c)});
    f->text.append(s, from, end - from);
    if (!f->text.empty() && f->text.back() != '\n') f->text += '\n';
    f->text += '\n';
    if (f->text.size() > kMaxFootnoteBytes) f->whole = true;
  }
}

// The pieces, cut where a piece's parse shows a top-level block beginning (all blocks
// before it are closed and parse alone as they do in the whole), every definition and
// the footnotes. A piece that holds one block grows, unless that block is a paragraph:
// that is then cut at a line end or blank before a letter and goes on in the next piece.
void cutPieces(const std::string& s, size_t pieceBytes, std::vector<Piece>* pieces, std::vector<Reference>* refs,
               Footnotes* f) {
  size_t n = s.size(), pos = 0;
  int line = 0;
  std::unordered_set<std::string> labels;
  while (pos < n) {
    size_t want = pieceBytes > 0 ? pieceBytes : 1;
    for (;;) {
      bool mayGoOn = false;
      size_t end = n - pos > want ? pieceEnd(s, pos + want, want, &mayGoOn) : n;
      cmark_parser* parser = newParser();
      cmark_parser_feed(parser, s.data() + pos, end - pos);
      // A last line without its end waits in the parser: it is the paragraph's.
      if (end > pos && s[end - 1] != '\n' && s[end - 1] != '\r') cmark_parser_feed(parser, "\n", 1);
      // At the end a paragraph after the rest closes every block, so that the
      // definitions in the last one are taken too.
      if (end == n) cmark_parser_feed(parser, "\n\nx\n", 4);
      takeReferences(parser, refs, &labels);
      cmark_node* root = parser->root;
      cmark_node* last = cmark_node_last_child(root);
      bool several = last && last != cmark_node_first_child(root);
      bool paragraph = last && !several && mayGoOn && cmark_node_get_type(last) == CMARK_NODE_PARAGRAPH;
      size_t to = end < n && several ? lineStart(s, pos, cmark_node_get_start_line(last)) : end;
      // One block longer than the piece, or a last one that begins on the first line (a
      // table made of the paragraph before it): taken whole.
      if (end < n && ((!several && !paragraph) || to <= pos)) {
        cmark_parser_free(parser);
        want *= 2;
        continue;
      }
      bool goesOn = end < n && !several;
      if (!goesOn) gatherFootnotes(s, pos, line, root, end < n ? last : nullptr, to, f);
      cmark_parser_free(parser);
      pieces->push_back(Piece{pos, to, line, goesOn});
      line += lineEndsIn(s, pos, to);
      pos = to;
      // A paragraph's next line, without the indentation a paragraph's lines drop.
      if (goesOn)
        while (pos < n && (s[pos] == ' ' || s[pos] == '\t')) pos++;
      break;
    }
  }
  if (f->whole) {
    pieces->assign(1, Piece{0, n, 0, false});
    f->text.clear();
  }
}

// A piece parsed with the footnotes behind it gives its own references the numbers of
// its own first references, and its referenced definitions follow it in that order:
// each number becomes the whole document's, and each definition not seen before is
// kept for the end.
void footnotesInPieces(Md* m, cmark_node* doc, Footnotes* f) {
  std::vector<int> number{0};  // by the piece's own number
  std::vector<cmark_node*> defs;
  for (cmark_node* c = cmark_node_first_child(doc); c; c = cmark_node_next(c)) {
    if (cmark_node_get_type(c) != CMARK_NODE_FOOTNOTE_DEFINITION) continue;
    defs.push_back(c);
    // cmark keeps a definition's label where other nodes keep their text.
    std::string l = chunkText(c->as.literal);
    auto at = std::find(f->labels.begin(), f->labels.end(), l);
    number.push_back(int(at - f->labels.begin()) + 1);
    if (at != f->labels.end()) continue;
    f->labels.push_back(l);
    // Its lines: in the piece, or in the gathered definitions behind it.
    int start = cmark_node_get_start_line(c), base = m->lineBase;
    for (const auto& [textLine, sourceLine] : f->lines)
      if (start >= m->pieceLines + textLine) base = sourceLine - textLine - m->pieceLines;
    f->definitions.push_back({c, base});
  }
  cmark_iter* it = cmark_iter_new(doc);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* cur = cmark_iter_get_node(it);
    if (ev != CMARK_EVENT_ENTER || cmark_node_get_type(cur) != CMARK_NODE_FOOTNOTE_REFERENCE) continue;
    const char* lit = cmark_node_get_literal(cur);
    long local = lit ? strtol(lit, nullptr, 10) : 0;
    if (local > 0 && size_t(local) < number.size())
      cmark_node_set_literal(cur, std::to_string(number[size_t(local)]).c_str());
  }
  cmark_iter_free(it);
  for (cmark_node* d : defs) {
    cmark_node_unlink(d);
    bool kept = false;
    for (const auto& k : f->definitions) kept = kept || k.first == d;
    if (!kept) cmark_node_free(d);
  }
}

// A top-level paragraph longer than a piece: its words so far not yet on a line.
struct OpenParagraph {
  bool open = false;
  bool shown = false;  // lines written
  int line = 0;
  Atoms rest;
  std::vector<std::string> notes;  // its badges' addresses, listed when it ends
};

// The end of a paragraph that went on across pieces: its last line and its notes.
void closeParagraph(Md* m, OpenParagraph* p) {
  if (!p->rest.empty()) emitWrapped(m, p->rest, p->line);
  p->rest.clear();
  emitNotes(m, p->notes, p->line);
  p->notes.clear();
  p->open = false;
}

// One piece of a long paragraph: the lines it completes written, the last kept open.
void paragraphPiece(Md* m, OpenParagraph* p, cmark_node* node, bool goesOn) {
  Atoms atoms;
  atoms.swap(p->rest);
  if (p->open) atoms.push_back(Atom{' ', kTextColor, ATOM_SPACE});
  else p->line = lineOf(m, node);
  flattenInlines(m, node, kTextColor, &atoms, nullptr, true, &p->notes);
  bool shows = false;
  for (const Atom& a : atoms) shows = shows || a.kind == ATOM_CHAR;
  p->open = goesOn;
  if (!goesOn) {
    if (shows) emitWrapped(m, atoms, p->line);
    emitNotes(m, p->notes, p->line);
    p->notes.clear();
    p->shown = false;
    return;
  }
  std::vector<Atoms> lines;
  bool broke = false;
  size_t from = 0;
  wrapAtoms(atoms, contentWidth(m), contentBytes(m), m->style->utf8, &lines, &broke, &from);
  if (broke) noteChange(m, CHANGE_WORD_BROKEN, p->line, 0, "");
  for (const Atoms& l : lines) emitLine(m, l, p->line);
  p->shown = p->shown || !lines.empty();
  p->rest.assign(atoms.begin() + long(from), atoms.end());
}

// The blocks of one piece, one empty line between them as in one parse.
void renderPiece(Md* m, cmark_node* doc, const Piece& piece, OpenParagraph* open, bool* first) {
  for (cmark_node* c = cmark_node_first_child(doc); c; c = cmark_node_next(c)) {
    bool isParagraph = cmark_node_get_type(c) == CMARK_NODE_PARAGRAPH;
    bool goesOn = piece.paragraphGoesOn && !cmark_node_next(c) && isParagraph;
    if (open->open && !(c == cmark_node_first_child(doc) && isParagraph)) {
      // Cut short after all: what it holds is written.
      closeParagraph(m, open);
    }
    if (open->open || goesOn) {
      if (!open->open && !*first) blankLine(m);
      paragraphPiece(m, open, c, goesOn);
    } else {
      if (!*first) blankLine(m);
      renderBlock(m, c, 0);
    }
    *first = false;
  }
}

// The source piece by piece: the cuts and the definitions first, then each piece parsed
// with every definition and laid out, the footnotes last.
int renderInPieces(Md* m, const std::string& clean) {
  std::vector<Piece> pieces;
  std::vector<Reference> refs;
  Footnotes notes;
  cutPieces(clean, m->style->pieceBytes, &pieces, &refs, &notes);
  bool first = true;
  OpenParagraph open;
  for (const Piece& piece : pieces) {
    cmark_parser* parser = newParser();
    giveReferences(parser, refs);
    cmark_parser_feed(parser, clean.data() + piece.from, piece.to - piece.from);
    bool withNotes =
        pieces.size() > 1 && !notes.text.empty() && memmem(clean.data() + piece.from, piece.to - piece.from, "[^", 2);
    m->pieceLines = lineEndsIn(clean, piece.from, piece.to);
    if (withNotes) {
      // On lines of their own after a blank one, whatever the piece ended with.
      bool lineEnded = piece.to > piece.from && (clean[piece.to - 1] == '\n' || clean[piece.to - 1] == '\r');
      if (!lineEnded) m->pieceLines++;
      cmark_parser_feed(parser, lineEnded ? "\n" : "\n\n", lineEnded ? 1 : 2);
      m->pieceLines++;
      cmark_parser_feed(parser, notes.text.data(), notes.text.size());
    }
    cmark_node* doc = cmark_parser_finish(parser);
    cmark_parser_free(parser);
    if (!doc) {
      pkgError("%s: the Markdown parser failed", m->path);
      return -1;
    }
    m->lineBase = piece.lineBase;
    if (pieces.size() > 1) footnotesInPieces(m, doc, &notes);
    renderPiece(m, doc, piece, &open, &first);
    cmark_node_free(doc);
  }
  if (open.open) closeParagraph(m, &open);
  for (const auto& [def, base] : notes.definitions) {
    if (!first) blankLine(m);
    m->lineBase = base;
    renderBlock(m, def, 0);
    cmark_node_free(def);
    first = false;
  }
  return 0;
}

// At most 50 bytes, cut on a character (one byte in code page 437, a whole UTF-8
// character with its marks) with "...".
std::string cutTitle(std::string t, bool utf8) {
  if (t.size() <= size_t(kIndexTitleSize)) return t;
  size_t cut = size_t(kIndexTitleSize) - 3;
  if (utf8) cut = utf8CutBefore(t, cut);
  t.resize(cut);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t + "...";
}

// The title bar's text: the front matter's title, the first level-1 heading, a logo's
// alt text, the first heading (with a warning, for a title from below level 1), else
// "" (the caller takes the file name).
std::string documentTitle(Md* m) {
  const bool utf8 = m->style->utf8;
  if (!m->matterTitle.empty()) return cutTitle(m->matterTitle, utf8);
  for (const Heading& h : m->headings)
    if (h.level == 1) return cutTitle(h.title, utf8);
  if (m->logo > 0) return cutTitle(m->logoTitle, utf8);
  for (const Heading& h : m->headings) {
    if (h.level == 0) continue;
    if (m->style->report && !m->style->titleGiven)
      pkgError("%s: warning: title taken from a level-%d heading; give --title", m->path, h.level);
    return cutTitle(h.title, utf8);
  }
  return "";
}

const char* const kChangeWords[CHANGE_KINDS] = {
    "typographic punctuation in its plain form",
    "a symbol as its code page 437 look-alike",
    "letters code page 437 lacks in Latin letters",
    "an invisible character left out",
    "a character with no code page 437 form",
    "invalid UTF-8 written as \"?\"",
    "a code line wider than the wrap width folded onto lines that begin with \"\xE2\x86\x92\"",
    "a table wider than the wrap width: its rows folded onto lines that begin with \"\xE2\x86\x92\"",
    "a line too long for the viewer folded onto lines that begin with \"\xE2\x86\x92\"",
    "a word wider than its line broken across lines",
    "lists and quotes nested too deep for the line: indentation cut",
    "HTML elements nested deeper than 200: the deeper ones' text kept as running text",
};

// One line per kind of change, in the order they first occur, then their count.
// Under --strict they are errors. 0, or -1 when refused.
int reportKinds(Md* m) {
  std::vector<int> kinds;
  int64_t total = 0;
  for (int k = 0; k < CHANGE_KINDS; k++)
    if (m->changes[k].count > 0) {
      kinds.push_back(k);
      total += m->changes[k].count;
    }
  if (kinds.empty()) return 0;
  bool strict = m->style->strict;
  if (!m->style->report) return strict ? -1 : 0;
  std::stable_sort(kinds.begin(), kinds.end(), [&](int a, int b) {
    const Change &x = m->changes[a], &y = m->changes[b];
    return x.line != y.line ? x.line < y.line : x.column < y.column;
  });
  for (int k : kinds) {
    const Change& c = m->changes[k];
    std::string where = std::string(m->path) + ":" + std::to_string(c.line);
    if (c.column > 0) where += ":" + std::to_string(c.column);
    std::string what = kChangeWords[k];
    if (!c.what.empty()) what += ": " + c.what;
    if (c.count > 1) what += " (" + std::to_string(c.count) + " in all)";
    pkgError("%s: %s: %s", where.c_str(), strict ? "error" : "warning", what.c_str());
  }
  std::string summary = std::to_string(total) + (total == 1 ? " change" : " changes") + " of " +
                        std::to_string(kinds.size()) + (kinds.size() == 1 ? " kind" : " kinds");
  if (strict) {
    pkgError("%s: %s refused under --strict; nothing written", m->path, summary.c_str());
    return -1;
  }
  pkgError("%s: %s to fit the viewer (--strict refuses them)", m->path, summary.c_str());
  return 0;
}

// The language a reader would have needed: the script of most transliterated letters,
// Han with kana read as Japanese.
std::string scriptLanguage(const Md* m) {
  int top = USCRIPT_INVALID_CODE;
  int64_t most = 0, kana = 0;
  for (const auto& [script, count] : m->scripts) {
    if (script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA) kana += count;
    if (count > most) {
      most = count;
      top = script;
    }
  }
  if (kana > 0 && (top == USCRIPT_HAN || top == USCRIPT_HIRAGANA || top == USCRIPT_KATAKANA)) return "Japanese";
  if (top == USCRIPT_HAN) return "Chinese";
  if (top == USCRIPT_HANGUL) return "Korean";
  const char* name = top == USCRIPT_INVALID_CODE ? nullptr : uscript_getName(UScriptCode(top));
  return name ? name : "the original";
}

}  // namespace

// The kinds of change, and a line when most letters had to be transliterated.
int reportChanges(Md* m) {
  int r = reportKinds(m);
  if (m->style->report && m->transliterated * 2 > m->letters)
    pkgError("%s: %lld of %lld letters transliterated; the text will not read as %s", m->path,
             static_cast<long long>(m->transliterated), static_cast<long long>(m->letters), scriptLanguage(m).c_str());
  return r;
}

namespace {

// The layout of the whole source into m (its text, headings and changes); false when
// the parser failed (said).
bool layOut(Md& m, const uint8_t* src, size_t n) {
  std::string clean = cleanSource(&m, src, n);

  if (renderInPieces(&m, clean) != 0) return false;
  return true;
}

}  // namespace

bool markdownNeedsUtf8(const char* path, const uint8_t* src, size_t n, const MarkdownStyle& style) {
  MarkdownStyle probe = style;
  probe.utf8 = false;
  probe.report = false;
  std::vector<uint8_t> text;
  Md m;
  m.path = path;
  m.style = &probe;
  m.text = &text;
  if (!layOut(m, src, n)) return false;
  return m.changes[CHANGE_LATIN].count > 0 || m.changes[CHANGE_NONE].count > 0;
}

int convertMarkdown(const char* path, const uint8_t* src, size_t n, const MarkdownStyle& style,
                    std::vector<uint8_t>* text, std::vector<PkgIndexEntry>* index, std::string* title) {
  text->clear();
  index->clear();
  title->clear();
  Md m;
  m.path = path;
  m.style = &style;
  m.text = text;
  if (!layOut(m, src, n)) return -1;

  // Every heading in the index, indented by its level below the document's highest.
  int top = 6;
  for (const Heading& h : m.headings) top = h.level > 0 && h.level < top ? h.level : top;
  for (const Heading& h : m.headings) {
    int indent = h.level > 0 ? 2 * (h.level - top) : 0;
    index->push_back(PkgIndexEntry{cutTitle(std::string(size_t(indent), ' ') + h.title, style.utf8), h.offset});
  }
  *title = documentTitle(&m);
  return reportChanges(&m);
}
