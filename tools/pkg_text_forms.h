// The code page 437 form of characters the code page lacks: typographic punctuation in
// its plain form, symbols as their look-alikes, other scripts in Latin letters (ICU),
// and '?' only where nothing sensible is left.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// How a character came to its stored form, the reader's kinds of change.
enum FormKind : int {
  FORM_SAME = 0,   // stored as it is
  FORM_PLAIN,      // typographic punctuation or a blank: its plain form
  FORM_LOOKALIKE,  // a symbol: a code page 437 look-alike
  FORM_LATIN,      // another script or a letter the code page lacks: Latin letters
  FORM_DROPPED,    // invisible (a format or control character, a combining mark left over)
  FORM_NONE,       // nothing sensible: '?'
  FORM_INVALID,    // invalid UTF-8 (or U+FFFD): '?'
  FORM_KIND_COUNT
};

// True when the character is stored as its own code page 437 byte.
bool hasCp437Form(uint32_t cp);

// The form of a run of characters (code points) of which at least one lacks a code page
// 437 byte, transliterated together so that a word keeps its context. Appends code page
// 437 bytes to *out.
// *edges (when given) says where the form wants a blank against the text beside it: a
// transliterated Han, kana or Hangul word at its start or end, a full-width stop or
// closing bracket at its end, an opening one at its start.
struct RunEdges {
  bool spaceBefore = false, spaceAfter = false;
};
void cp437FormOfRun(const uint32_t* cps, size_t n, std::string* out, RunEdges* edges = nullptr);
// A letter or digit: what a spaced run is kept apart from.
bool takesRunBlank(uint32_t cp);

// The form of one character alone and its kind (for the warnings).
FormKind cp437FormOf(uint32_t cp, std::string* out);

// True for letters that are transliterated with the word they stand in (Greek letters,
// some of which code page 437 has, read as one script).
bool joinsItsWord(uint32_t cp);

// NFC, so that a letter and its combining accent become the one character the code
// page may have. UTF-8 in and out; the input is valid UTF-8.
std::string composeUtf8(const std::string& s);

// A line of UTF-8 (a title) in code page 437, each character the code page lacks in its
// closest form. *firstColumn is the 1-based position of the first such character (0 when
// there was none) and *firstCp that character.
std::string utf8ToCp437Forms(const char* s, size_t n, int* firstColumn, uint32_t* firstCp);

// Where a UTF-8 text may be cut at or before byte `cut`: before a letter, so that no
// letter loses its marks (a Thai vowel, a Devanagari vowel sign) and no conjunct is
// split after its virama.
size_t utf8CutBefore(const std::string& s, size_t cut);
