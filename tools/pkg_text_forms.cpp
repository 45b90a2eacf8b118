/*
 * Turns Unicode text into code page 437 bytes, choosing the nearest form for characters the code
 * page lacks. A single character is looked up in order: its own glyph, a fixed table, the
 * box-drawing ranges, then ICU's transliteration to Latin. Runs of such characters go to ICU as
 * whole words, and the code works out where blanks must part them from their neighbours. The
 * transliterator and a cache of its results are shared by the single and the run path. Two further
 * helpers compose UTF-8 to NFC and find a cut that keeps a letter and its marks together.
 */
#include "tools/pkg_text_forms.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/utrans.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "format/text_marks.h"
#include "platform/cp437.h"
#include <unicode/unorm2.h>

namespace {

// One entry of the fixed table: the form is kept as UTF-8 and turned into code page bytes at
// lookup, and the kind is handed to the caller unchanged.
struct FixedForm {
  uint32_t cp;
  FormKind kind;
  const char* form;  // UTF-8 of characters the code page has
};

// Sorted by code point. What ICU's Latin-ASCII would make of these is either nothing or
// poorer than the code page's own glyphs.
const FixedForm kFixedForms[] = {
    {0x00A0, FORM_PLAIN, " "},       {0x00A9, FORM_LOOKALIKE, "(C)"}, {0x00AD, FORM_DROPPED, ""},
    {0x00AE, FORM_LOOKALIKE, "(R)"}, {0x00D7, FORM_LOOKALIKE, "x"},   {0x2000, FORM_PLAIN, " "},
    {0x2001, FORM_PLAIN, " "},       {0x2002, FORM_PLAIN, " "},       {0x2003, FORM_PLAIN, " "},
    {0x2004, FORM_PLAIN, " "},       {0x2005, FORM_PLAIN, " "},       {0x2006, FORM_PLAIN, " "},
    {0x2007, FORM_PLAIN, " "},       {0x2008, FORM_PLAIN, " "},       {0x2009, FORM_PLAIN, " "},
    {0x200A, FORM_PLAIN, " "},       {0x200B, FORM_DROPPED, ""},      {0x200C, FORM_DROPPED, ""},
    {0x200D, FORM_DROPPED, ""},      {0x200E, FORM_DROPPED, ""},      {0x200F, FORM_DROPPED, ""},
    {0x2010, FORM_PLAIN, "-"},       {0x2011, FORM_PLAIN, "-"},       {0x2012, FORM_PLAIN, "-"},
    {0x2013, FORM_PLAIN, "-"},       {0x2014, FORM_PLAIN, "--"},      {0x2015, FORM_PLAIN, "--"},
    {0x2016, FORM_PLAIN, "||"},      {0x2018, FORM_PLAIN, "'"},       {0x2019, FORM_PLAIN, "'"},
    {0x201A, FORM_PLAIN, "'"},       {0x201B, FORM_PLAIN, "'"},       {0x201C, FORM_PLAIN, "\""},
    {0x201D, FORM_PLAIN, "\""},      {0x201E, FORM_PLAIN, "\""},      {0x201F, FORM_PLAIN, "\""},
    {0x2020, FORM_LOOKALIKE, "+"},   {0x2021, FORM_LOOKALIKE, "+"},   {0x2023, FORM_LOOKALIKE, "►"},
    {0x2024, FORM_PLAIN, "."},       {0x2025, FORM_PLAIN, ".."},      {0x2026, FORM_PLAIN, "..."},
    {0x2027, FORM_PLAIN, "·"},       {0x2028, FORM_PLAIN, " "},       {0x2029, FORM_PLAIN, " "},
    {0x202F, FORM_PLAIN, " "},       {0x2030, FORM_LOOKALIKE, "%o"},  {0x2032, FORM_PLAIN, "'"},
    {0x2033, FORM_PLAIN, "\""},      {0x2039, FORM_PLAIN, "<"},       {0x203A, FORM_PLAIN, ">"},
    {0x2043, FORM_LOOKALIKE, "-"},   {0x2044, FORM_PLAIN, "/"},       {0x205F, FORM_PLAIN, " "},
    {0x2060, FORM_DROPPED, ""},      {0x20AC, FORM_LOOKALIKE, "EUR"}, {0x2122, FORM_LOOKALIKE, "TM"},
    {0x21D0, FORM_LOOKALIKE, "←"},   {0x21D1, FORM_LOOKALIKE, "↑"},   {0x21D2, FORM_LOOKALIKE, "→"},
    {0x21D3, FORM_LOOKALIKE, "↓"},   {0x21D4, FORM_LOOKALIKE, "↔"},   {0x21E6, FORM_LOOKALIKE, "←"},
    {0x21E7, FORM_LOOKALIKE, "↑"},   {0x21E8, FORM_LOOKALIKE, "→"},   {0x21E9, FORM_LOOKALIKE, "↓"},
    {0x2212, FORM_PLAIN, "-"},       {0x2215, FORM_PLAIN, "/"},       {0x2217, FORM_PLAIN, "*"},
    {0x2223, FORM_PLAIN, "|"},       {0x2260, FORM_LOOKALIKE, "!="},  {0x2571, FORM_LOOKALIKE, "/"},
    {0x2572, FORM_LOOKALIKE, "\\"},  {0x2573, FORM_LOOKALIKE, "X"},   {0x25AA, FORM_LOOKALIKE, "■"},
    {0x25AB, FORM_LOOKALIKE, "□"},   {0x25B4, FORM_LOOKALIKE, "▲"},   {0x25B6, FORM_LOOKALIKE, "►"},
    {0x25B8, FORM_LOOKALIKE, "►"},   {0x25B9, FORM_LOOKALIKE, "►"},   {0x25BE, FORM_LOOKALIKE, "▼"},
    {0x25C0, FORM_LOOKALIKE, "◄"},   {0x25C2, FORM_LOOKALIKE, "◄"},   {0x25C6, FORM_LOOKALIKE, "♦"},
    {0x25C7, FORM_LOOKALIKE, "♦"},   {0x25CB, FORM_LOOKALIKE, "o"},   {0x25CF, FORM_LOOKALIKE, "•"},
    {0x25E6, FORM_LOOKALIKE, "o"},   {0x2605, FORM_LOOKALIKE, "*"},   {0x2606, FORM_LOOKALIKE, "*"},
    {0x2610, FORM_LOOKALIKE, "[ ]"}, {0x2611, FORM_LOOKALIKE, "[x]"}, {0x2612, FORM_LOOKALIKE, "[x]"},
    {0x2705, FORM_LOOKALIKE, "√"},   {0x2713, FORM_LOOKALIKE, "√"},   {0x2714, FORM_LOOKALIKE, "√"},
    {0x2715, FORM_LOOKALIKE, "x"},   {0x2716, FORM_LOOKALIKE, "x"},   {0x2717, FORM_LOOKALIKE, "x"},
    {0x2718, FORM_LOOKALIKE, "x"},   {0x274C, FORM_LOOKALIKE, "x"},   {0x2794, FORM_LOOKALIKE, "→"},
    {0x2799, FORM_LOOKALIKE, "→"},   {0x279C, FORM_LOOKALIKE, "→"},   {0x27A1, FORM_LOOKALIKE, "→"},
    {0x27E8, FORM_PLAIN, "<"},       {0x27E9, FORM_PLAIN, ">"},       {0x27F5, FORM_LOOKALIKE, "←"},
    {0x27F6, FORM_LOOKALIKE, "→"},   {0x27F7, FORM_LOOKALIKE, "↔"},   {0x2B05, FORM_LOOKALIKE, "←"},
    {0x2B06, FORM_LOOKALIKE, "↑"},   {0x2B07, FORM_LOOKALIKE, "↓"},   {0x2B95, FORM_LOOKALIKE, "→"},
    {0x3000, FORM_PLAIN, " "},       {0x3008, FORM_PLAIN, "<"},       {0x3009, FORM_PLAIN, ">"},
    {0x300A, FORM_PLAIN, "<<"},      {0x300B, FORM_PLAIN, ">>"},      {0x300C, FORM_PLAIN, "\""},
    {0x300D, FORM_PLAIN, "\""},      {0x300E, FORM_PLAIN, "\""},      {0x300F, FORM_PLAIN, "\""},
    {0x3010, FORM_PLAIN, "["},       {0x3011, FORM_PLAIN, "]"},       {0x3014, FORM_PLAIN, "["},
    {0x3015, FORM_PLAIN, "]"},       {0xFE0E, FORM_DROPPED, ""},      {0xFE0F, FORM_DROPPED, ""},
    {0xFEFF, FORM_DROPPED, ""},
};

// Box drawing U+2500-U+257F that the code page lacks: heavy, dashed and rounded lines as
// the light line of the same shape.
const char* boxForm(uint32_t cp) {
  if (cp < 0x2500 || cp > 0x257F) return nullptr;
  // The gaps are characters the code page has itself, which cp437FormOf answers earlier, and the
  // diagonals U+2571 to U+2573, which stand in kFixedForms.
  static const struct {
    uint32_t from, to;
    const char* form;
  } ranges[] = {
      {0x2501, 0x2501, "─"}, {0x2503, 0x2503, "│"}, {0x2504, 0x2504, "─"}, {0x2505, 0x2505, "─"}, {0x2506, 0x2507, "│"},
      {0x2508, 0x2509, "─"}, {0x250A, 0x250B, "│"}, {0x250D, 0x250F, "┌"}, {0x2511, 0x2513, "┐"}, {0x2515, 0x2517, "└"},
      {0x2519, 0x251B, "┘"}, {0x251D, 0x2523, "├"}, {0x2525, 0x252B, "┤"}, {0x252D, 0x2533, "┬"}, {0x2535, 0x253B, "┴"},
      {0x253D, 0x254B, "┼"}, {0x254C, 0x254D, "─"}, {0x254E, 0x254F, "│"}, {0x256D, 0x256D, "┌"}, {0x256E, 0x256E, "┐"},
      {0x256F, 0x256F, "┘"}, {0x2570, 0x2570, "└"}, {0x2574, 0x2574, "─"}, {0x2575, 0x2575, "│"}, {0x2576, 0x2576, "─"},
      {0x2577, 0x2577, "│"}, {0x2578, 0x2578, "─"}, {0x2579, 0x2579, "│"}, {0x257A, 0x257A, "─"}, {0x257B, 0x257B, "│"},
      {0x257C, 0x257C, "─"}, {0x257D, 0x257D, "│"}, {0x257E, 0x257E, "─"}, {0x257F, 0x257F, "│"}};
  for (auto& r : ranges)
    if (cp >= r.from && cp <= r.to) return r.form;
  return nullptr;
}

// A binary search, so an entry added out of order in kFixedForms could be missed without any
// error.
const FixedForm* fixedForm(uint32_t cp) {
  auto it = std::lower_bound(std::begin(kFixedForms), std::end(kFixedForms), cp,
                             [](const FixedForm& f, uint32_t c) { return f.cp < c; });
  return it != std::end(kFixedForms) && it->cp == cp ? it : nullptr;
}

void appendUtf8Form(const char* utf8, std::string* out) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(utf8);
  size_t n = strlen(utf8);
  for (size_t i = 0; i < n;) {
    uint32_t cp;
    // A byte that does not decode gives '?' and moves on by one, so the loop ends on malformed
    // input too.
    int used = decodeUtf8(p + i, n - i, &cp);
    int b = used > 0 ? unicodeToCp437(cp) : -1;
    out->push_back(b > 0 ? char(b) : '?');
    i += size_t(used > 0 ? used : 1);
  }
}

// Characters without a visible form: controls, format characters, marks left over after
// composition, variation selectors.
bool invisible(uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return true;
  int8_t cat = u_charType(UChar32(cp));
  // Spacing combining marks are not in this list, so latinForm shows a leftover one as '?' instead
  // of dropping it.
  return cat == U_FORMAT_CHAR || cat == U_NON_SPACING_MARK || cat == U_ENCLOSING_MARK ||
         (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF);
}

// The ICU transliterator, opened at the first use (opening it parses its rules: tens
// of ms), and the forms found so far; vrn-pkg converts on one thread.
struct Latin {
  // Set before the attempt to open, so a failure is not retried for each character; trans then
  // stays null and latinForm answers with '?'.
  bool opened = false;
  UTransliterator* trans = nullptr;
  // Single characters and whole runs share these keys. The value is the text alone, so cp437FormOf
  // has to tell the kind from it.
  std::unordered_map<std::u32string, std::string> cache;  // run -> code page 437
};

// Cyrillic letters that ICU writes with a diacritic (ja as a-circumflex, ch as c-caron)
// lose it in Latin-ASCII; the digraphs keep them apart. A capital before or after a
// capital is a word in capitals.
const char kCyrillicDigraphs[][3][6] = {
    {"я", "Я", "ya"},   {"ю", "Ю", "yu"}, {"ч", "Ч", "ch"}, {"ш", "Ш", "sh"},
    {"щ", "Щ", "shch"}, {"ж", "Ж", "zh"}, {"ц", "Ц", "ts"}, {"х", "Х", "kh"},
};

std::string transliterationRules(void) {
  std::string r;
  for (const auto& d : kCyrillicDigraphs) {
    // For "щ" this gives lower "shch", upper "SHCH" and title "Shch".
    std::string lower = d[2], upper = lower, title = lower;
    for (char& c : upper) c = char(toupper(uint8_t(c)));
    title[0] = char(toupper(uint8_t(title[0])));
    // ICU takes the first rule that matches, so the two with a capital as context must stand
    // before the plain one. "ЯМА" meets the second rule and starts with "YA"; "Яма" falls to the
    // third and starts with "Ya".
    r += std::string("[:Uppercase:] { ") + d[1] + " > " + upper + " ; ";
    r += std::string(d[1]) + " } [:Uppercase:] > " + upper + " ; ";
    r += std::string(d[1]) + " > " + title + " ; " + d[0] + " > " + lower + " ;\n";
  }
  // The digraph rules run as a pass before Any-Latin, which then finds those letters already Latin
  // and converts the remaining ones; Latin-ASCII strips the diacritics last.
  return r + ":: Any-Latin ;\n:: Latin-ASCII ;\n";
}

Latin& latin(void) {
  static Latin l;
  if (!l.opened) {
    l.opened = true;
    static const char id[] = "Varkelon-Latin";
    UChar uid[sizeof id];
    // sizeof counts the terminating zero, so it is copied as well, and utrans_openU can take the
    // length as -1.
    u_charsToUChars(id, uid, int32_t(sizeof id));
    std::string rules = transliterationRules();
    // UTF-16 needs no more units than UTF-8 needs bytes, so this size holds the rules and a
    // terminator.
    std::vector<UChar> urules(rules.size() + 1);
    int32_t rulesLen = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8(urules.data(), int32_t(urules.size()), &rulesLen, rules.data(), int32_t(rules.size()), &err);
    UParseError parse;
    // Skipped when the conversion above failed; err is still set then, and the next line leaves
    // trans null.
    if (U_SUCCESS(err)) l.trans = utrans_openU(uid, -1, UTRANS_FORWARD, urules.data(), rulesLen, &parse, &err);
    if (U_FAILURE(err)) l.trans = nullptr;
  }
  return l;
}

// ICU's Latin form of a run, each resulting character checked against the code page.
// *changed is false when ICU left it as it was.
std::string latinForm(const std::u32string& run, bool* changed) {
  Latin& l = latin();
  *changed = false;
  std::string out;
  if (!l.trans) {
    // One '?' for each character keeps the length of the run visible. *changed stays false, so the
    // single-character path reports no form.
    out.assign(run.size(), '?');
    return out;
  }
  std::vector<UChar> buf;
  for (char32_t c : run) {
    if (c >= 0x10000) {
      // ICU works on UTF-16, so a character above U+FFFF becomes a surrogate pair: U+20000 gives
      // D840 DC00.
      buf.push_back(UChar(0xD800 + ((c - 0x10000) >> 10)));
      buf.push_back(UChar(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      buf.push_back(UChar(c));
    }
  }
  // The length must be taken before the buffer grows, or the padding would be transliterated as
  // text.
  int32_t len = int32_t(buf.size());
  int32_t limit = len;
  // ICU rewrites the buffer in place and a Latin form can be longer than its source, so there is
  // room for eight times the length plus 16: one unit gets 24. A result that still does not fit is
  // an error and becomes '?' below.
  buf.resize(size_t(len) * 8 + 16);
  UErrorCode err = U_ZERO_ERROR;
  utrans_transUChars(l.trans, buf.data(), &len, int32_t(buf.size()), 0, &limit, &err);
  if (U_FAILURE(err)) {
    out.assign(run.size(), '?');
    return out;
  }
  std::u32string result;
  for (int32_t i = 0; i < len; i++) {
    uint32_t c = buf[size_t(i)];
    // Joins a surrogate pair again, so that the comparison with run and the lookup below see whole
    // code points; ++i skips the second half.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < len) c = 0x10000 + ((c - 0xD800) << 10) + (buf[size_t(++i)] - 0xDC00);
    result.push_back(char32_t(c));
  }
  *changed = result != run;
  for (char32_t c : result) {
    // hasCp437Form is asked first because unicodeToCp437 may also give bytes the viewer would read
    // as a tab, a line end or a mark. What has no form becomes '?', unless it is invisible and
    // vanishes.
    int b = hasCp437Form(c) ? unicodeToCp437(c) : -1;
    if (b > 0) out.push_back(char(b));
    else if (!invisible(c)) out.push_back('?');
  }
  return out;
}

}  // namespace

bool hasCp437Form(uint32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return true;
  // The code page does have a no-break space, but U+00A0 is refused here so that kFixedForms turns
  // it into a plain blank.
  if (cp == 0 || cp == 0xA0) return false;
  int b = unicodeToCp437(cp);
  // The glyphs of the bytes the viewer reads as tab, line end or code are not text.
  return b > 0 && b != 9 && b != 10 && b != 13 && b != kMarkByte;
}

// Greek and Greek Extended. The code page has a few Greek letters, such as π, but not the
// alphabet: taken singly, "πόλη" would mix a Greek glyph with Latin letters, so the word goes to
// ICU whole.
bool joinsItsWord(uint32_t cp) { return (cp >= 0x370 && cp <= 0x3FF) || (cp >= 0x1F00 && cp <= 0x1FFF); }

// Replaces *out with the form of one character and returns how it was found. The order of the
// tests matters: the fixed table must come before ICU, whose answer for the same character may
// differ, and before invisible, which would also catch some entries.
FormKind cp437FormOf(uint32_t cp, std::string* out) {
  out->clear();
  if (hasCp437Form(cp)) {
    out->push_back(char(unicodeToCp437(cp)));
    return FORM_SAME;
  }
  // The decoding loops put U+FFFD in place of a malformed byte, so one that really stands in the
  // text is reported as invalid too.
  if (cp == 0xFFFD) {
    out->push_back('?');
    return FORM_INVALID;
  }
  if (const FixedForm* f = fixedForm(cp)) {
    appendUtf8Form(f->form, out);
    return f->kind;
  }
  if (const char* box = boxForm(cp)) {
    appendUtf8Form(box, out);
    return FORM_LOOKALIKE;
  }
  // *out is still empty here, as it was cleared at the top.
  if (invisible(cp)) return FORM_DROPPED;
  // Private use, unassigned and the symbol planes (emoji) have no letters to give.
  int8_t cat = u_charType(UChar32(cp));
  if (cat == U_PRIVATE_USE_CHAR || cat == U_UNASSIGNED || cat == U_SURROGATE) {
    out->push_back('?');
    return FORM_NONE;
  }
  bool changed = false;
  std::string latinText;
  {
    Latin& l = latin();
    std::u32string key(1, char32_t(cp));
    auto it = l.cache.find(key);
    if (it == l.cache.end()) {
      latinText = latinForm(key, &changed);
      // A character ICU leaves alone has no Latin form. It is stored as "?" so that a later cache
      // hit leads to the same FORM_NONE as this first lookup.
      if (!changed) latinText = "?";
      it = l.cache.emplace(key, latinText).first;
    }
    latinText = it->second;
  }
  *out = latinText;
  // The kind is read from the text, because a cache hit has nothing else: "?" is no form, empty is
  // dropped, the rest is Latin.
  if (latinText == "?" || latinText.empty()) {
    if (latinText.empty()) return FORM_DROPPED;
    return FORM_NONE;
  }
  return FORM_LATIN;
}

namespace {

// Scripts written without blanks between words: a transliterated run of one stands
// apart from the text around it. 0 for the others.
int spacedScript(uint32_t cp) {
  if (cp == 0x3005) return USCRIPT_HAN;       // the iteration mark
  // Unicode gives U+30FC the script Common, so without this line a katakana word such as "コーヒー"
  // would be split at its long vowels.
  if (cp == 0x30FC) return USCRIPT_KATAKANA;  // the long vowel mark
  UErrorCode err = U_ZERO_ERROR;
  UScriptCode s = uscript_getScript(UChar32(cp), &err);
  if (U_FAILURE(err)) return 0;
  return s == USCRIPT_HAN || s == USCRIPT_HIRAGANA || s == USCRIPT_KATAKANA || s == USCRIPT_HANGUL ? int(s) : 0;
}

// Full-width punctuation: a blank after a stop or a closing bracket, before an opening one.
constexpr uint32_t kOpensFullWidth[] = {0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014, 0xFF08, 0xFF3B, 0xFF5B};
constexpr uint32_t kClosesFullWidth[] = {0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0xFF01,
                                         0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D};
bool opensFullWidth(uint32_t cp) {
  return std::find(std::begin(kOpensFullWidth), std::end(kOpensFullWidth), cp) != std::end(kOpensFullWidth);
}
bool closesFullWidth(uint32_t cp) {
  return std::find(std::begin(kClosesFullWidth), std::end(kClosesFullWidth), cp) != std::end(kClosesFullWidth);
}

}  // namespace

// Appends the form of a run to *out and leaves what is there. Blanks inside the run are written
// here; those at its two ends are reported in edges, since the caller knows the neighbours. edges
// may be null.
void cp437FormOfRun(const uint32_t* cps, size_t n, std::string* out, RunEdges* edges) {
  // Fixed forms and '?' characters stand alone; what is left goes to ICU in pieces,
  // so that a word of another script keeps its context.
  RunEdges local;
  RunEdges& e = edges ? *edges : local;
  e = RunEdges();
  // *out may already hold text, so the first part of this run is recognised by the size, not by an
  // empty string.
  const size_t start = out->size();
  enum Part { WORD, SPACED, OPENS, CLOSES } last = WORD;
  bool owed = false;  // a blank before whatever word comes next
  auto put = [&](const std::string& f, Part part) {
    // A dropped character changes neither owed nor last, so a blank owed before it is still owed
    // to the next part.
    if (f.empty()) return;
    // For a Han run, a full-width comma and another Han run, the first sets spaceBefore, the comma
    // follows without a blank as it closes, and the second run gets one. After an opening bracket
    // no blank is written, and one already present is not doubled.
    bool wants = part == SPACED || part == OPENS;
    if (out->size() == start) e.spaceBefore = wants;
    else if ((owed || wants) && part != CLOSES && last != OPENS && out->back() != ' ' && f[0] != ' ')
      out->push_back(' ');
    *out += f;
    owed = part == SPACED || part == CLOSES;
    last = part;
  };
  std::u32string piece;
  int pieceScript = 0;
  auto flush = [&] {
    if (piece.empty()) return;
    Latin& l = latin();
    auto it = l.cache.find(piece);
    if (it == l.cache.end()) {
      // Cleared before the new entry goes in, so the iterator used below stays valid.
      if (l.cache.size() > 100000) l.cache.clear();  // a text of very many distinct words
      bool changed = false;
      std::string f = latinForm(piece, &changed);
      it = l.cache.emplace(piece, f).first;
    }
    put(it->second, pieceScript != 0 ? SPACED : WORD);
    piece.clear();
  };
  for (size_t i = 0; i < n; i++) {
    uint32_t cp = cps[i];
    std::string one;
    // Run for its kind in the first place: the form in one is thrown away when the character joins
    // a piece, because ICU may give the whole word another reading.
    FormKind k = cp437FormOf(cp, &one);
    bool punctuation = opensFullWidth(cp) || closesFullWidth(cp);
    // Full-width punctuation is kept out of the pieces even where ICU has a Latin form for it,
    // since put needs to know that it opens or closes.
    if (!punctuation && (k == FORM_LATIN || (k == FORM_SAME && joinsItsWord(cp)))) {
      int script = spacedScript(cp);
      // A change of script ends the piece, so in "食べる" the Han character and the hiragana after it
      // become two words with a blank between them.
      if (!piece.empty() && script != pieceScript) flush();
      pieceScript = script;
      piece.push_back(char32_t(cp));
      continue;
    }
    // The waiting piece goes out first, or this character would overtake the letters before it.
    flush();
    put(one, opensFullWidth(cp) ? OPENS : closesFullWidth(cp) ? CLOSES : WORD);
  }
  flush();
  // A blank still owed at the end is not written, since only the caller knows whether a word
  // follows.
  e.spaceAfter = owed;
}

// Letters and digits are parted from a transliterated run by a blank; punctuation stands directly
// against it.
bool takesRunBlank(uint32_t cp) { return cp < 0x80 ? isalnum(int(cp)) != 0 : u_isalnum(UChar32(cp)) != 0; }

namespace {

// One piece composed, or appended as it stands where ICU fails.
void composePiece(const UNormalizer2* nfc, const char* s, size_t n, std::string* r) {
  UErrorCode err = U_ZERO_ERROR;
  std::vector<UChar> in(n + 1);
  int32_t inLen = 0;
  u_strFromUTF8(in.data(), int32_t(in.size()), &inLen, s, int32_t(n), &err);
  // NFC makes UTF-16 text at most three times as long, so this holds the result. After a failure
  // the size is 0 and the remaining ICU steps are skipped.
  std::vector<UChar> out(U_SUCCESS(err) ? size_t(inLen) * 3 + 16 : 0);
  int32_t outLen = U_SUCCESS(err) ? unorm2_normalize(nfc, in.data(), inLen, out.data(), int32_t(out.size()), &err) : 0;
  size_t at = r->size();
  // A UTF-16 unit takes at most three bytes of UTF-8. The surplus is cut off at the end.
  if (U_SUCCESS(err)) r->resize(at + size_t(outLen) * 3 + 4);
  int32_t rLen = 0;
  if (U_SUCCESS(err)) u_strToUTF8(&(*r)[at], int32_t(r->size() - at), &rLen, out.data(), outLen, &err);
  // Malformed UTF-8 ends here as well: the half-made output is cut off and the source bytes are
  // kept, so one bad piece does not stop the others from being composed.
  if (U_FAILURE(err)) {
    r->resize(at);
    r->append(s, n);
    return;
  }
  r->resize(at + size_t(rLen));
}

}  // namespace

// In pieces cut before an ASCII character, which nothing before it composes with, so
// that the UTF-16 copies stay small whatever the text's length.
std::string composeUtf8(const std::string& s) {
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
  if (U_FAILURE(err)) return s;
  const size_t kPiece = size_t(1) << 16;
  std::string r;
  r.reserve(s.size());
  for (size_t from = 0; from < s.size();) {
    // A piece takes 65536 bytes and then runs on to the next ASCII byte. Such a byte is not part
    // of a longer UTF-8 sequence, so no character is split.
    size_t to = from + kPiece < s.size() ? from + kPiece : s.size();
    while (to < s.size() && uint8_t(s[to]) >= 0x80) to++;
    composePiece(nfc, s.data() + from, to - from, &r);
    from = to;
  }
  return r;
}

// Converts a whole text and reports the first character without a form of its own: *firstColumn
// counts characters from 1, not bytes or cells, and is 0 when there is none.
std::string utf8ToCp437Forms(const char* s, size_t n, int* firstColumn, uint32_t* firstCp) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s);
  std::string out;
  std::vector<uint32_t> run;
  *firstColumn = 0;
  *firstCp = 0;
  int column = 0;
  bool owed = false;  // a spaced run ended just before
  auto flush = [&] {
    if (run.empty()) return;
    RunEdges edges;
    std::string form;
    cp437FormOfRun(run.data(), run.size(), &form, &edges);
    // out holds code page bytes while takesRunBlank expects a code point, so a byte from 0x80 up
    // is treated as a letter.
    if (edges.spaceBefore && !out.empty() && takesRunBlank(uint8_t(out.back()) < 0x80 ? uint8_t(out.back()) : 'a'))
      out.push_back(' ');
    out += form;
    owed = edges.spaceAfter;
    run.clear();
  };
  for (size_t i = 0; i < n;) {
    uint32_t cp;
    int used = decodeUtf8(p + i, n - i, &cp);
    // One malformed byte counts as one character and one column, and reading resumes at the next
    // byte.
    if (used <= 0) {
      cp = 0xFFFD;
      used = 1;
    }
    column++;
    i += size_t(used);
    if (!hasCp437Form(cp) && *firstColumn == 0) {
      *firstColumn = column;
      *firstCp = cp;
    }
    if (hasCp437Form(cp) && !joinsItsWord(cp)) {
      // The run must be flushed before owed is read, because flush sets it. In "A東B" the flush
      // writes a blank and "dong" after the A, and the owed blank then goes before the B.
      flush();
      if (owed && takesRunBlank(cp)) out.push_back(' ');
      owed = false;
      out.push_back(char(unicodeToCp437(cp)));
    } else {
      run.push_back(cp);
    }
  }
  // Writes a run that reaches the end of the text; a blank it still owes is dropped, so none
  // trails.
  flush();
  return out;
}

// Moves a cut back to a place where the text can be divided, and returns a byte offset no greater
// than cut. It can be 0 when no such place is found, so a caller that loops over pieces must be
// ready for no progress.
size_t utf8CutBefore(const std::string& s, size_t cut) {
  if (cut >= s.size()) return s.size();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  auto at = [&](size_t i) {
    uint32_t cp = 0;
    return decodeUtf8(p + i, s.size() - i, &cp) > 0 ? UChar32(cp) : UChar32(0xFFFD);
  };
  // Goes back over continuation bytes (10xxxxxx) to the first byte of the character.
  auto start = [&](size_t i) {
    while (i > 0 && (p[i] & 0xC0) == 0x80) i--;
    return i;
  };
  // The continue statements below step back one character. In "ae" + U+0301 + "b" a cut of 3 first
  // moves to 2, the start of the accent, then to 1, before the "e", and stays there.
  for (cut = start(cut); cut > 0; cut = start(cut - 1)) {
    // A mark belongs to the letter before it; a virama joins its letter to the next one.
    if (U_GET_GC_MASK(at(cut)) & U_GC_M_MASK) continue;
    // 9 is the combining class of viramas. The step back lands on the virama, itself a mark, so
    // the test above then moves on to its letter.
    if (u_getCombiningClass(at(start(cut - 1))) == 9) continue;
    break;
  }
  return cut;
}
