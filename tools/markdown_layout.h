// The layout shared by the Markdown walk and the HTML inside it: atoms of coloured
// text, containers' prefixes, wrapping and folding within the viewer's line limits,
// headings, tables and the record of what had to change.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "format/doc_format.h"
#include "tools/pkg_markdown.h"
#include "tools/pkg_text_forms.h"

constexpr int kMaxCells = kLineCellLimit;  // the viewer lays out no more cells
constexpr int kMaxDepth = 64;              // containers inside containers
constexpr int kTextColor = -1;             // the reader's own text colour ("@")
constexpr int kMinContent = 10;            // cells left for text however deep the nesting

enum AtomKind : uint8_t { ATOM_CHAR, ATOM_SPACE, ATOM_BREAK };

// One character of laid-out text in a colour, a place where a line may break, or a
// forced line break. The character is a code page 437 byte (the layout's own marks,
// ASCII, every character of a code page 437 text), or a Unicode character of a UTF-8
// text with the length of its UTF-8 form.
struct Atom {
  uint32_t ch;
  int8_t color;  // 0-15, or kTextColour
  AtomKind kind;
  uint8_t utf8Bytes = 0;  // 0: ch is a code page 437 byte
};
using Atoms = std::vector<Atom>;

// What one container (a list item, a block quote) puts before each of its lines.
struct Level {
  Atoms first, rest;  // the first line's prefix (a list marker) and the others'
  bool firstPending;
};

// The kinds of change a source may need, each warned about once.
enum ChangeKind : int {
  CHANGE_PLAIN,  // the character kinds, in FormKind order
  CHANGE_LOOKALIKE,
  CHANGE_LATIN,
  CHANGE_DROPPED,
  CHANGE_NONE,
  CHANGE_INVALID,
  CHANGE_CODE_FOLDED,
  CHANGE_TABLE_FOLDED,
  CHANGE_LINE_FOLDED,
  CHANGE_WORD_BROKEN,
  CHANGE_NESTING,
  CHANGE_HTML_NESTING,
  CHANGE_KINDS
};

struct Change {
  int64_t count = 0;
  int line = 0, column = 0;  // of the first
  std::string what;          // the first, as the warning says it
};

struct Heading {
  std::string title;  // in the document's encoding, not yet indented or cut
  int32_t offset;
  int level;  // 1-6; 0 for the notes at the end, an entry at the top level
};

// Where the last image's atoms stand, to tell a badge (a link around an image alone).
struct ImageSpan {
  const Atoms* out = nullptr;
  size_t from = 0, to = 0;
};

struct Md {
  const char* path;
  const MarkdownStyle* style;
  std::vector<uint8_t>* text;
  std::vector<Heading> headings;
  std::vector<Level> levels;
  bool lastBlank = false;  // the last line written was empty (apart from quote bars)
  int bulletDepth = 0;
  int footnotes = 0;              // footnote definitions shown so far
  bool htmlNestingNoted = false;  // for the HTML block being laid out
  int lineBase = 0;               // source lines before the piece being parsed
  int pieceLines = 0;             // its own lines, before the footnotes behind it
  Change changes[CHANGE_KINDS];
  // Letters of the text, those written in Latin letters, and these by their script.
  int64_t letters = 0, transliterated = 0;
  std::unordered_map<int, int64_t> scripts;
  bool blankOwed = false;  // the last text ended in a run that stands apart
  ImageSpan lastImage;
  bool lastImageBadge = false;  // its source is a badge service's
  // An image that opens the document (a logo): 1 found, -1 none can be, 0 not yet known.
  int logo = 0;
  std::string logoTitle, matterTitle;  // code page 437
  // Where each character without its own code page 437 byte first stands in the source.
  std::unordered_map<uint32_t, std::pair<int, int>> firstAt;
};

int atomCells(const Atom& a);
// The warnings of every kind of change, one line each, their count, and a line when
// most letters had to be transliterated; errors under --strict. 0, or -1 when refused.
int reportChanges(Md* m);
int cellsOf(const Atoms& line);
// Bytes of one atom as stored: a code page 437 byte is one, and in a UTF-8 text the
// UTF-8 form of its glyph.
int atomBytes(const Atom& a, bool utf8);
// The stored bytes of a line, CR LF included, that the viewer moves across.
int lineByteLimit(const Md* m);
// The text of an atom in the document's encoding (a title, a link's shown text).
void appendAtomText(const Atom& a, bool utf8, std::string* out);
void noteChange(Md* m, ChangeKind kind, int line, int column, const std::string& what);

// UTF-8 from the parse tree into atoms, characters the code page lacks in their closest
// form. Blanks become break points unless `keepBlanks` (code lines).
void appendUtf8(Md* m, const char* s, size_t n, int color, bool keepBlanks, int line, Atoms* out);
void appendAscii(const char* s, int color, Atoms* out);

int prefixCells(const Md* m);
int contentWidth(const Md* m);
// Writes one line: the containers' prefixes, then `content`. A line past the viewer's
// limits is folded onto continuation lines and the change noted as `kind`; foldCells
// is the width a folded piece may take after the prefixes (code and tables: the wrap
// width).
void emitLine(Md* m, const Atoms& content, int sourceLine, bool blank = false, ChangeKind kind = CHANGE_LINE_FOLDED,
              int foldCells = kMaxCells);
void blankLine(Md* m);
// Words wrapped to the content width and to the byte limit, each line written.
void emitWrapped(Md* m, const Atoms& atoms, int sourceLine, size_t* firstLineStart = nullptr, int* widest = nullptr);
// Greedy word wrap to `width` cells and `bytes` bytes; *broke set when a word had to be
// cut. Wide characters (CJK) break between any two, but no line starts with closing
// punctuation or ends with an opening bracket. With openFrom the last line, which more
// atoms may still join, is left out and *openFrom is where in `in` it begins: wrapping
// from there on gives the same lines.
void wrapAtoms(const Atoms& in, int width, int bytes, bool utf8, std::vector<Atoms>* lines, bool* broke,
               size_t* openFrom = nullptr);
// Addresses moved out of the text (badges'), listed after their block as [n] ADDRESS.
void emitNotes(Md* m, const std::vector<std::string>& links, int line);
// True when the atoms of *out from textFrom on are an image alone: a link around it is
// a badge (and so no logo).
bool imageAlone(Md* m, const Atoms* out, size_t textFrom);
// The text of <sup> (or <sub>) from `from` on: in UTF-8 the characters' superscript or
// subscript forms where each has one; in code page 437 its ² and ⁿ; else a superscript
// marked with '^' and a subscript as it stands.
void scriptAtoms(Atoms* out, size_t from, bool utf8, bool sub);
// Byte budget of one line's content after the current prefixes.
int contentBytes(const Md* m);

// A heading of `level` 1-6 whose shown text is `atoms`: written, underlined for levels
// 1 and 2, and recorded for the index.
void emitHeading(Md* m, const Atoms& atoms, int level, int line);

struct TableRow {
  std::vector<Atoms> cells;
  bool header;
};
// Box lines around rows of cells, columns narrowed to the wrap width; `align` holds
// 'l', 'c', 'r' or 0 per column; `links` are listed under the table as [n] ADDRESS.
void emitTable(Md* m, std::vector<TableRow>& rows, const std::vector<char>& align, int line,
               const std::vector<std::string>& links);

// Inline pieces the Markdown and the HTML share: an image as "[image: ALT]"; a link's
// address after its text (textFrom: where the text began in *out), or its number when
// `links` collects a table's addresses; the colour an inline element gives its text
// (-2: none).
void appendImage(Md* m, const std::string& alt, const std::string& src, int line, Atoms* out);
void appendAddress(Md* m, Atoms* out, std::vector<std::string>* links, const std::string& url, size_t textFrom,
                   int color, int line);
int tagColor(const MarkdownStyle& st, const std::string& name);
// Lines of code, each indented by four blanks in the code colour and folded at the wrap
// width.
void emitCodeLines(Md* m, const char* code, int line);

// HTML read with the HTML5 parser: a block laid out as the blocks a browser shows, and
// one inline tag (a cmark inline HTML node) as what it means to the text around it.
void renderHtmlBlock(Md* m, const char* html, size_t n, int line);
struct HtmlTag {
  std::string name;  // lower case; empty for a comment or anything that is no tag
  bool closing = false;
  std::string href, alt, src;
};
void readInlineTag(const char* html, HtmlTag* tag);
