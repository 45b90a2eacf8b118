// The viewer's interface texts for a document: built-in English, or NAME=TEXT files.
#include "tools/pkg_language.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/pkg.h"
#include "tools/pkg_error.h"
#include "tools/pkg_index.h"
#include "tools/pkg_markup.h"

namespace {

// In table order; every text fits its entry (defaultLanguage refuses to cut one).
const char* const kEnglish[kLanguageEntries] = {
    "Exit",                                                      // escLabel
    "Help",                                                      // helpLabel
    "Page",                                                      // pageLabel
    "of",                                                        // pageOfLabel
    "Search for:",                                               // searchPrompt
    "Searching...",                                              // searchingMessage
    "Text not found. Press a key.",                              // notFoundMessage
    "The printer is not ready. Press a key.",                    // printerErrorMessage
    "Printing, please wait...",                                  // printingNotice
    "Print from page:",                                          // fromPagePrompt
    "to page:",                                                  // toPageLabel
    "Printer ready? Any key prints, Esc cancels.",               // printReadyMessage
    "Go to page:",                                               // jumpPrompt
    "Looking for the page...",                                   // jumpMessage
    "This file holds no readable document.",                     // badDocumentMessage
    "The document is damaged.",                                  // damagedHeaderMessage
    "Password:",                                                 // passwordPrompt
    "Wrong password.",                                           // wrongPasswordMessage
    "Please read this document before you go on. Press a key.",  // startNotice
    "Note:",                                                     // exitNoteLabel
    "Keys of the viewer",                                        // helpTitle
    "Press any key to go back",                                  // helpFooter
    "Next line",                                                 // DOWN
    "Previous line",                                             // UP
    "Shift view right",                                          // RIGHT
    "Shift view left",                                           // LEFT
    "Shift fully right",                                         // CTRL+RIGHT
    "Shift fully left",                                          // CTRL+LEFT
    "Next page",                                                 // PAGE DOWN
    "Previous page",                                             // PAGE UP
    "First page",                                                // HOME
    "Last page",                                                 // END
    "Leave the viewer",                                          // ESC
    "This help",                                                 // F1
    "25 or 43/50 lines",                                         // M
    "Search",                                                    // S
    "Search again",                                              // C
    "Index",                                                     // I
    "Go to a page",                                              // J
    "Document colours",                                          // O
    "Next/previous colour",                                      // F, SHIFT+F
    "Next/prev. background",                                     // B, SHIFT+B
    "Print the document",                                        // ALT+P
    "Print some pages",                                          // CTRL+P
};

}  // namespace

// Fills every entry with its English text. Call it before loadLanguageFile, which replaces only
// the entries its file names.
void defaultLanguage(LanguageTable* t) {
  // The copies below bring no terminator; the zeros laid down here end each text and pad its
  // entry.
  memset(t, 0, sizeof *t);
  for (int i = 0; i < kLanguageEntries; i++) {
    size_t n = strlen(kEnglish[i]);
    // A text of exactly size bytes still fits, because a slot has one more byte for the
    // terminator. The table is compiled in, so a text that is too long is a mistake in the program
    // and no input can cause it; hence abort instead of an error return.
    if (n > size_t(kLanguageLayout[i].size)) {
      pkgError("built-in %s is longer than its entry", kLanguageLayout[i].name);
      abort();
    }
    memcpy(languageSlot(t, i), kEnglish[i], n);
  }
}

namespace {

// Both strings end in a NUL: name is compared with strcmp and text is measured with strlen. The
// text has the same NAME=TEXT form as a language file, since loadLanguageFile parses both with the
// same loop.
struct ShippedLanguage {
  const char* name;
  const char* text;
};
// The included file supplies the initializers, each a name followed by its text.
const ShippedLanguage kShippedLanguages[] = {
#include "tools/shipped_languages.inc"
};

// A shipped language by its name (de, ja, ...), or null.
const char* shippedLanguage(const char* name) {
  // The comparison is exact, including case, and the first match wins.
  for (const ShippedLanguage& l : kShippedLanguages)
    if (strcmp(l.name, name) == 0) return l.text;
  return nullptr;
}

}  // namespace

// Null means that nameOrPath is to be read as a file, either because it exists or because no
// shipped language has that name. A mistyped language name therefore ends in readWholeFile's
// message that the file cannot be opened. The text returned is static and is not to be freed.
const char* languageFileText(const char* nameOrPath) {
  // A file of that name comes first: a folder of one's own is never shadowed.
  if (access(nameOrPath, F_OK) == 0) return nullptr;
  return shippedLanguage(nameOrPath);
}

// Lays the texts of a file or shipped language over t, leaving entries it does not name as they
// were. Lines are applied as they are read, so after -1 the table may already hold some of the new
// texts.
int loadLanguageFile(const char* path, LanguageTable* t, bool utf8) {
  std::vector<uint8_t> data;
  // A shipped text is copied into the same buffer a file would fill, so both go through the same
  // checks, and messages show its name where a path would stand.
  if (const char* shipped = languageFileText(path)) data.assign(shipped, shipped + strlen(shipped));
  else if (readWholeFile(path, &data) != 0) return -1;
  // Kept for one call only: a name given twice in one file is refused, yet a second file loaded
  // into the same table may replace what the first one set.
  bool seen[kLanguageEntries] = {};
  TextFileLines lines;
  textLinesBegin(&lines, &data);
  std::string text;
  while (textLinesNext(&lines, &text)) {
    int line = lines.line;
    // A comment needs its # in the very first column. A line of spaces alone is not blank here and
    // fails for want of an equals sign.
    if (text.empty() || text[0] == '#') continue;  // blank lines and comments
    // Only the first equals sign separates, so the text may contain more: "escLabel=Exit=Q" sets
    // escLabel to "Exit=Q". Spaces on either side are not trimmed.
    size_t eq = text.find('=');
    if (eq == std::string::npos) {
      pkgError("%s: line %d: expected NAME=TEXT", path, line);
      return -1;
    }
    std::string name = text.substr(0, eq);
    int e = languageEntryIndex(name.c_str());
    if (e < 0) {
      pkgError("%s: line %d: unknown name \"%s\" (names: escLabel ... helpFooter, keyHelp1 ... keyHelp22)", path, line,
               name.c_str());
      return -1;
    }
    if (seen[e]) {
      pkgError("%s: line %d: %s is given twice", path, line, name.c_str());
      return -1;
    }
    seen[e] = true;
    std::string cp, what;
    int col = 0;
    if (utf8LineToText(text.data() + eq + 1, text.size() - eq - 1, utf8, &cp, &col, &what) != 0) {
      // eq + 1 counts the bytes before the text, 9 for a line starting "escLabel=", and col is the
      // place within the text.
      pkgError("%s: line %d, column %d: %s", path, line, int(eq) + 1 + col, what.c_str());
      return -1;
    }
    int size = kLanguageLayout[e].size;
    // Checked on the converted text, the form that is stored, and before the slot is touched.
    if (cp.size() > size_t(size)) {
      pkgError("%s: line %d: %s is %zu %s long; at most %d fit", path, line, name.c_str(), cp.size(),
               utf8 ? "bytes" : "characters", size);
      return -1;
    }
    char* slot = languageSlot(t, e);
    // Clears the whole slot and its terminator first, as it may hold a longer text. Without this,
    // "Druck" over "Printing" would read "Drucking".
    memset(slot, 0, size_t(size) + 1);
    memcpy(slot, cp.data(), cp.size());
  }
  return 0;
}
