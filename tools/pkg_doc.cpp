// vrn-pkg doc: builds a sealed VRN_DOC.EXE from a bare viewer and a document source.

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format/byte_scan.h"
#include "format/file_sum.h"
#include "format/le.h"
#include "format/seal.h"
#include "platform/block_writer.h"
#include "platform/terminal.h"
#include "tools/pkg.h"
#include "tools/pkg_doc_options.h"
#include "tools/pkg_error.h"
#include "tools/pkg_font.h"
#include "tools/pkg_index.h"
#include "tools/pkg_keys.h"
#include "tools/pkg_language.h"
#include "tools/pkg_markdown.h"
#include "tools/pkg_markup.h"
#include "tools/pkg_password.h"
#include "tools/pkg_plain_source.h"
#include "tools/pkg_raw_lines.h"
#include "tools/pkg_target.h"
#include "tools/pkg_text_forms.h"

namespace {

// A title or note as typed: every character in code page 437, at most 50 of them (in
// a UTF-8 document 50 bytes of UTF-8).
int headerText(const char* option, const char* text, bool utf8, char* field51) {
  std::string cp, what;
  int col = 0;
  if (utf8LineToText(text, strlen(text), utf8, &cp, &col, &what) != 0) {
    pkgError("%s: column %d: %s", option, col, what.c_str());
    return -1;
  }
  if (cp.size() > size_t(kDocTextFieldSize)) {
    pkgError("%s is %zu %s long; at most 50 fit", option, cp.size(), utf8 ? "bytes" : "characters");
    return -1;
  }
  memset(field51, 0, kDocTextFieldSize + 1);
  memcpy(field51, cp.data(), cp.size());
  return 0;
}

// A title taken from the document (its file name): a character the code page lacks
// takes its closest form with a warning (an error under --strict); cut with "..." to
// 50 characters.
int derivedTitle(const char* source, const std::string& text, char* field51, bool strict, bool utf8) {
  if (utf8) {
    // The name as it is, cut on a character; a name that is no valid text is "?".
    std::string t, what;
    int col = 0;
    bool valid = utf8LineToText(text.data(), text.size(), true, &t, &col, &what) == 0;
    size_t n = valid ? t.size() : 0, cut = n;
    if (n > size_t(kDocTextFieldSize)) {
      cut = utf8CutBefore(t, size_t(kDocTextFieldSize) - 3);
    }
    memset(field51, 0, kDocTextFieldSize + 1);
    if (!valid) field51[0] = '?';
    memcpy(field51, t.data(), cut);
    if (cut < n) memcpy(field51 + cut, "...", 3);
    return 0;
  }
  int column = 0;
  uint32_t first = 0;
  std::string cp = utf8ToCp437Forms(text.data(), text.size(), &column, &first);
  if (column > 0) {
    std::string form;
    cp437FormOf(first, &form);
    pkgError("%s: the title from its name, column %d: %s: character U+%04X written as \"%s\"", source, column,
             strict ? "error" : "warning", unsigned(first), cp437ToUtf8String(form.data(), form.size()).c_str());
    if (strict) return -1;
  }
  if (cp.size() > size_t(kDocTextFieldSize)) {
    cp.resize(size_t(kDocTextFieldSize) - 3);
    cp += "...";
  }
  memset(field51, 0, kDocTextFieldSize + 1);
  memcpy(field51, cp.data(), cp.size());
  return 0;
}

// A document without headings is titled by its file name, without folder or extension.
std::string fileTitle(const char* path) {
  std::string name = path;
  size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  size_t dot = name.find('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// The viewer image as it must precede the block: a bare viewer, or the image part of a
// sealed one (so that a document can be replaced).
int loadViewer(const char* path, std::vector<uint8_t>* image, int64_t* record) {
  if (readWholeFile(path, image) != 0) return -1;
  int64_t rec = findViewerSealRecord(image->data(), image->size());
  if (rec < 0) {
    pkgError("%s: not a Varkelon viewer (no single seal record)", path);
    return -1;
  }
  uint32_t old = readLe32(image->data() + rec + offsetof(SealRecord, documentOffset));
  if (old == 0 && imageSealed(image->data(), image->size(), image->size())) {
    // Sealed, yet without a document: VRN.EXE or VRN_AUTH.EXE, not a viewer.
    pkgError("%s: a sealed program without a document, not a bare viewer", path);
    return -1;
  }
  if (old != 0) {
    if (old < 4 || old > image->size() || uint64_t(rec) + kSealRecordSize > old - 4) {
      pkgError("%s: damaged viewer (documentOffset %u)", path, unsigned(old));
      return -1;
    }
    // A fresh seal must not make a changed image look shipped.
    if (!imageSealed(image->data(), image->size(), old)) {
      pkgError("%s: modified after sealing", path);
      return -1;
    }
    image->resize(old - 4);
  }
  *record = rec;
  return 0;
}

// The finished output is renamed over its path: an input there would be lost. The
// viewer alone may be that file (the in-place update): it is read whole before.
int refuseOutputOverInput(const DocOptions& o) {
  struct stat out;
  if (stat(o.out, &out) != 0) return 0;
  const struct {
    const char* option;
    const char* path;
  } inputs[] = {{"SOURCE", o.source},
                {"--language", o.language},
                {"--index", o.index},
                {"--font", o.font},
                {"--password-file", o.passwordFile}};
  for (auto& in : inputs) {
    struct stat st;
    if (in.path && stat(in.path, &st) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino) {
      pkgError("%s: --out is the same file as %s %s; choose another output", o.out, in.option, in.path);
      return -1;
    }
  }
  return 0;
}

// The raw source's descriptor, closed on every way out of buildDocument.
struct FdGuard {
  int fd = -1;
  FdGuard() = default;
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  ~FdGuard() {
    if (fd >= 0) close(fd);
  }
};

// A password buffer wiped on every way out of buildDocument.
struct WipeGuard {
  char* bytes;
  size_t size;
  WipeGuard(char* b, size_t n) : bytes(b), size(n) {}
  WipeGuard(const WipeGuard&) = delete;
  WipeGuard& operator=(const WipeGuard&) = delete;
  ~WipeGuard() { explicit_bzero(bytes, size); }
};

// Keys chosen so that the text stream's increment is odd: every key byte value then
// occurs once in each 256 text bytes.
void chooseKeys(DocumentHeader* h, const char* password51, KeyDraw* draw) {
  for (;;) {
    uint8_t r[10];
    keyDrawBytes(draw, r, sizeof r);
    h->storedKeyA = r[0];
    h->storedKeyB = r[1];
    h->keyModifier = readLe32(r + 2);
    h->checkValue = password51 ? uint32_t(documentPasswordDigest(password51, r[0], r[1])) : readLe32(r + 6);
    uint8_t a = uint8_t(h->storedKeyA ^ uint8_t(h->checkValue));
    uint8_t b = uint8_t(h->storedKeyB ^ uint8_t(h->keyModifier));
    if (textStreamIncrement(a, b) & 1) {
      h->keyA = a;
      h->keyB = b;
      return;
    }
  }
}

// What the block is made of, gathered before the output is opened.
struct DocBlock {
  DocumentHeader h;
  MarkdownStyle style;
  uint8_t language[kLanguageBlockSize];
  std::vector<uint8_t> font;   // encoded; empty without --font
  std::vector<uint8_t> image;  // the viewer; sealed for the block once it is laid out
  int64_t record = -1;         // the image's seal record
  std::vector<uint8_t> text;   // converted markup; a raw source streams from rawFile
  std::vector<PkgIndexEntry> index;
  std::vector<uint8_t> indexBytes;  // the index section as stored
  bool utf8 = false;                // DOC_UTF8: every text of the block in UTF-8
  std::vector<uint8_t> source;      // a converted source, read once
  bool sourceRead = false;
  FdGuard rawFile;
  int64_t textLength = 0;
  uint32_t documentOffset = 0;
  int32_t textStart = 0;
  bool havePassword = false;
};

// The header's own fields from the options: title, exit note, colours and flags; the
// Markdown layout from its options.
int headerFromOptions(const DocOptions& o, DocBlock* b) {
  DocumentHeader* h = &b->h;
  memset(h, 0, sizeof *h);
  memcpy(h->magic, kDocMagic, 3);
  if (b->utf8) h->flags |= DOC_UTF8;
  if (headerText("--title", o.title ? o.title : "", b->utf8, h->title) != 0) return -1;
  if (o.exitNote) {
    // The note is printed as a line of its own; an empty one would be a stray blank line.
    if (!o.exitNote[0]) {
      pkgError("--exit-note is empty; leave the option out for no note");
      return -1;
    }
    if (headerText("--exit-note", o.exitNote, b->utf8, h->exitNote) != 0) return -1;
    h->flags |= DOC_EXIT_NOTE;
  }
  if (parseColors("--text-colors", o.textColors, &h->textColors) != 0) return -1;
  if (parseColors("--bar-colors", o.barColors, &h->barColors) != 0) return -1;
  if ((o.markdown || o.plain) && markdownStyle(o, h->textColors, &b->style) != 0) return -1;
  b->style.titleGiven = o.title != nullptr;
  b->style.utf8 = b->utf8;
  if (o.print) h->flags |= DOC_PRINT;
  if (o.notice) h->flags |= DOC_NOTICE;
  return 0;
}

int languageSection(const DocOptions& o, DocBlock* b) {
  LanguageTable lang;
  defaultLanguage(&lang);
  if (o.language && loadLanguageFile(o.language, &lang, b->utf8) != 0) return -1;
  encodeLanguageBlock(&lang, b->language);
  b->h.languageSize = kLanguageBlockSize;
  return 0;
}

int fontSection(const DocOptions& o, DocBlock* b) {
  if (!o.font) return 0;
  b->font.resize(kFontSize);
  if (loadFontFile(o.font, b->font.data()) != 0) return -1;
  encodeFont(b->font.data());
  b->h.flags |= DOC_FONT;
  return 0;
}

// A raw source stays on disk and streams through when the block is written; its index
// is checked against it now.
int openRawSource(const DocOptions& o, DocBlock* b) {
  b->rawFile.fd = open(o.source, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (b->rawFile.fd < 0 || fstat(b->rawFile.fd, &st) != 0) {
    pkgError("%s: %s", o.source, strerror(errno));
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    pkgError("%s: not a regular file", o.source);
    return -1;
  }
  b->textLength = st.st_size;
  if (o.index && loadIndexFile(o.index, b->rawFile.fd, 0, b->textLength, &b->index, b->utf8) != 0) return -1;
  return 0;
}

// Brace markup that failed may be Markdown given without --markdown: a heading line, a
// code fence or a link written the Markdown way.
bool looksLikeMarkdown(const std::vector<uint8_t>& src) {
  std::string s(src.begin(), src.end());
  size_t at = 0;
  while (at < s.size()) {
    size_t end = s.find('\n', at);
    if (end == std::string::npos) end = s.size();
    std::string line = s.substr(at, end - at);
    size_t hashes = line.find_first_not_of('#');
    if (hashes >= 1 && hashes <= 6 && hashes < line.size() && line[hashes] == ' ') return true;
    if (line.compare(0, 3, "```") == 0) return true;
    at = end + 1;
  }
  return s.find("](http") != std::string::npos;
}

// A converted source, read whole once.
int readSource(const DocOptions& o, DocBlock* b) {
  if (b->sourceRead) return 0;
  // Past the viewer's 2 GiB reach: refused before it is read whole into memory.
  struct stat st;
  if (stat(o.source, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > INT32_MAX) {
    pkgError("%s: the document is too large: the viewer addresses at most 2 GiB - 1 bytes", o.source);
    return -1;
  }
  if (readWholeFile(o.source, &b->source) != 0) return -1;
  b->sourceRead = true;
  return 0;
}

// True when a text typed for the header holds a character code page 437 lacks.
bool needsUtf8Field(const char* text) {
  std::string cp, what;
  int col = 0;
  return text && utf8LineToCp437(text, strlen(text), &cp, &col, &what) != 0 &&
         what.find("no code page 437") != std::string::npos;
}

// True when a language file's texts hold a character code page 437 lacks (ru, ja, zh).
// A file that cannot be read is said so when it is loaded.
bool needsUtf8Language(const char* path) {
  std::string text;
  if (const char* shipped = languageFileText(path)) {
    text = shipped;
  } else {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(fd);
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    size_t eq = line.find('=');
    if (!line.empty() && line[0] != '#' && eq != std::string::npos && needsUtf8Field(line.c_str() + eq + 1))
      return true;
    start = end + 1;
  }
  return false;
}

// --encoding: what it says, and for auto code page 437 unless a Markdown source, its
// title or note typed, would lose a letter or a character to it. A raw or markup source
// under auto is code page 437, as it always was.
int chooseEncoding(const DocOptions& o, DocBlock* b) {
  if (strcmp(o.encoding, "auto") != 0) {
    b->utf8 = strcmp(o.encoding, "utf-8") == 0;
    return 0;
  }
  if (!o.markdown && !o.plain) return 0;
  b->utf8 = needsUtf8Field(o.title) || needsUtf8Field(o.exitNote) || (o.language && needsUtf8Language(o.language));
  if (b->utf8) return 0;
  if (readSource(o, b) != 0) return -1;
  MarkdownStyle probe;
  if (o.wrap && markdownStyle(o, 0x10, &probe) != 0) probe = MarkdownStyle();
  b->utf8 = o.plain ? plainNeedsUtf8(o.source, b->source.data(), b->source.size(), probe)
                    : markdownNeedsUtf8(o.source, b->source.data(), b->source.size(), probe);
  return 0;
}

// Markup or Markdown, converted in memory. Markdown without --title is titled by its
// first heading, else by its file name.
int convertSource(const DocOptions& o, DocBlock* b) {
  if (readSource(o, b) != 0) return -1;
  std::vector<uint8_t>& src = b->source;
  if (o.plain) {
    if (convertPlainSource(o.source, src.data(), src.size(), b->style, &b->text) != 0) return -1;
    if (!o.title && derivedTitle(o.source, fileTitle(o.source), b->h.title, o.strict, b->utf8) != 0) return -1;
  } else if (!o.markdown) {
    if (convertMarkup(o.source, src.data(), src.size(), &b->text, &b->index, b->utf8) != 0) {
      if (looksLikeMarkdown(src)) pkgError("%s: this looks like Markdown: give --markdown to read it so", o.source);
      return -1;
    }
  } else {
    std::string firstHeading;
    if (convertMarkdown(o.source, src.data(), src.size(), b->style, &b->text, &b->index, &firstHeading) != 0) return -1;
    if (!o.title && !firstHeading.empty()) {
      // Already in code page 437 and cut to fit.
      memset(b->h.title, 0, kDocTextFieldSize + 1);
      memcpy(b->h.title, firstHeading.data(), firstHeading.size());
    } else if (!o.title && derivedTitle(o.source, fileTitle(o.source), b->h.title, o.strict, b->utf8) != 0) {
      return -1;
    }
  }
  b->textLength = int64_t(b->text.size());
  return 0;
}

// The document password when one is demanded: from its file, or typed here.
int takePassword(const DocOptions& o, DocBlock* b, char* password51) {
  if (!o.passwordFile && !o.askPassword) return 0;
  int r = o.passwordFile ? readPasswordFile(o.passwordFile, password51) : askPassword(password51);
  if (r != 0) return -1;
  b->havePassword = true;
  b->h.flags |= DOC_PASSWORD;
  return 0;
}

// Where the sections lie behind the viewer image, refused past the viewer's reach; the
// image sealed for that place and the index encoded.
int layOutBlock(const DocOptions& o, DocBlock* b) {
  b->h.indexSize = int32_t(b->index.size() * kIndexEntrySize);
  b->documentOffset = uint32_t(b->image.size() + 4);
  const DocumentLayout layout = documentLayout(&b->h, b->documentOffset);
  // An index too long for indexSize is also too long for the viewer's reach.
  bool indexFits = b->index.size() <= size_t(INT32_MAX / kIndexEntrySize);
  if (b->image.size() + 4 > size_t(INT32_MAX) || !indexFits || layout.text + b->textLength > INT32_MAX) {
    pkgError("%s: the document is too large: the viewer addresses at most 2 GiB - 1 bytes", o.source);
    return -1;
  }
  patchSealRecord(b->image.data(), b->record, b->documentOffset, 0, 0);
  appendSealTrailer(&b->image);
  b->indexBytes.resize(b->index.size() * kIndexEntrySize);
  for (size_t i = 0; i < b->index.size(); i++)
    encodeIndexEntry(b->index[i].title.c_str(), b->index[i].offset, b->indexBytes.data() + i * kIndexEntrySize);
  b->textStart = layout.textStart;
  return 0;
}

// Every section and check before anything is written, in the order the user's
// mistakes are reported.
int gatherBlock(const DocOptions& o, DocBlock* b, char* password51) {
  if (chooseEncoding(o, b) != 0) return -1;
  if (headerFromOptions(o, b) != 0) return -1;
  if (languageSection(o, b) != 0 || fontSection(o, b) != 0) return -1;
  std::string viewerPath = o.viewer ? std::string(o.viewer) : pkgOwnDir() + "/vrn_doc.bare";
  if (o.target && pkgTargetProgram("doc", o.target, "vrn_doc.bare", &viewerPath) != 0) return -1;
  if (loadViewer(viewerPath.c_str(), &b->image, &b->record) != 0) return -1;
  if ((o.raw ? openRawSource(o, b) : convertSource(o, b)) != 0) return -1;
  if (takePassword(o, b, password51) != 0) return -1;
  return layOutBlock(o, b);
}

// What precedes the text: the image, the header's place (filled last), the language,
// font and index sections.
bool writeSections(Output* out, const DocBlock& b) {
  uint8_t header[kDocHeaderSize] = {};
  return outputWrite(out, b.image.data(), b.image.size()) == 0 && outputWrite(out, header, sizeof header) == 0 &&
         outputWrite(out, b.language, sizeof b.language) == 0 && outputWrite(out, b.font.data(), b.font.size()) == 0 &&
         outputWrite(out, b.indexBytes.data(), b.indexBytes.size()) == 0;
}

// Derived keys come from everything the block holds but the password; a raw source is
// read whole for them.
bool mixDerivedKeys(const DocOptions& o, const DocBlock& b, KeyDraw* draw) {
  uint8_t fields[kDocHeaderSize];
  encodeDocumentHeader(&b.h, fields);
  keyDrawMix(draw, fields, sizeof fields);
  keyDrawMix(draw, b.language, sizeof b.language);
  keyDrawMix(draw, b.font.data(), b.font.size());
  keyDrawMix(draw, b.indexBytes.data(), b.indexBytes.size());
  if (o.raw) return keyDrawMixFile(draw, b.rawFile.fd, b.textLength, o.source) == 0;
  keyDrawMix(draw, b.text.data(), b.text.size());
  return true;
}

// The converted text, encoded in place and written; *crs counts its line ends.
bool writeConvertedText(Output* out, DocBlock* b, AdditiveStream* key, int64_t* crs) {
  *crs = countByteLong(b->text.data(), b->text.size(), kCR);
  streamEncode(key, b->text.data(), b->text.size());
  return outputWrite(out, b->text.data(), b->text.size()) == 0;
}

// The raw source from its start: read, counted and encoded here, written by the block
// writer's thread meanwhile. Raw text stays byte for byte; what the viewer cannot move
// through or shows cut is only pointed out.
bool streamRawText(Output* out, const DocOptions& o, const DocBlock& b, AdditiveStream* key, int64_t* crs) {
  int fd = b.rawFile.fd;
  if (lseek(fd, 0, SEEK_SET) != 0) {
    pkgError("%s: cannot read: %s", o.source, strerror(errno));
    return false;
  }
  const size_t chunk = size_t(1) << 20;
  const int slots = 2;
  std::vector<uint8_t> ring(chunk * slots);
  RawLineScan scan;
  rawScanBegin(&scan, b.utf8);
  BlockWriter writer;
  blockWriterStart(&writer, out->fd, ring.data(), chunk, slots);
  int64_t left = b.textLength, lineEnds = 0;
  int readErr = 0;  // or -1: the file shrank
  while (readErr == 0 && left > 0) {
    uint8_t* buf = blockWriterTake(&writer);
    if (!buf) break;  // the write failed: said below
    ssize_t n;
    do n = read(fd, buf, size_t(left) < chunk ? size_t(left) : chunk);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
      readErr = n < 0 ? errno : -1;
      n = 0;
    }
    lineEnds += countByteLong(buf, size_t(n), kCR);
    rawScanFeed(&scan, buf, size_t(n));
    streamEncode(key, buf, size_t(n));
    blockWriterPut(&writer, size_t(n));
    left -= n;
  }
  *crs = lineEnds;
  // A failed write came before any later read.
  if (blockWriterFinish(&writer) != 0) {
    pkgError("%s: write failed: %s", o.out, strerror(errno));
    return false;
  }
  if (readErr != 0) {
    pkgError("%s: read failed: %s", o.source, readErr > 0 ? strerror(readErr) : "file shrank");
    return false;
  }
  return rawScanEnd(&scan, o.source, o.strict) == 0;
}

// The header, complete once the text's lines are counted, over its place.
bool writeFinalHeader(Output* out, const DocOptions& o, DocBlock* b, int64_t crs) {
  b->h.totalLines = int32_t(crs + 1);
  uint8_t raw[kDocHeaderSize];
  encodeDocumentHeader(&b->h, raw);
  if (pwrite(out->fd, raw, sizeof raw, off_t(b->documentOffset)) != ssize_t(sizeof raw)) {
    pkgError("%s: write failed: %s", o.out, strerror(errno));
    return false;
  }
  return true;
}

// The keys come last: derived ones read a raw source whole first, and an interrupt
// then removes the output that already exists, as during the copy.
int writeBlock(const DocOptions& o, DocBlock* b, KeyDraw* draw, char* password51) {
  Output out;
  if (outputOpen(&out, o.out) != 0) return 1;
  bool ok = writeSections(&out, *b);
  if (ok && draw->derived) ok = mixDerivedKeys(o, *b, draw);
  chooseKeys(&b->h, b->havePassword ? password51 : nullptr, draw);
  explicit_bzero(password51, kDocPasswordMax + 1);
  AdditiveStream key = textStreamAt(&b->h, b->textStart, b->textStart);
  int64_t crs = 0;
  if (ok) ok = o.raw ? streamRawText(&out, o, *b, &key, &crs) : writeConvertedText(&out, b, &key, &crs);
  if (ok) ok = writeFinalHeader(&out, o, b, crs);
  if (!ok) {
    outputDiscard(&out);
    return 1;
  }
  return outputFinish(&out, 0755) == 0 ? 0 : 1;
}

int buildDocument(const DocOptions& o) {
  if (refuseIrregularOutput(o.out) != 0 || refuseOutputOverInput(o) != 0) return 1;
  if (o.markdownByName)
    pkgError("%s: read as Markdown for its name (--markdown says so, --plain reads it as text)", o.source);
  KeyDraw draw;
  if (keyDrawBegin(&draw) != 0) return 1;
  DocBlock b;
  char password[kDocPasswordMax + 1] = {};
  WipeGuard wipePassword{password, sizeof password};
  if (gatherBlock(o, &b, password) != 0) return 1;
  return writeBlock(o, &b, &draw, password);
}

}  // namespace

int pkgDoc(int argc, char** argv) {
  DocOptions o;
  int r = parseDocOptions(argc, argv, &o);
  if (r == kHelpShown) return 0;
  if (r != 0) return r;
  pkgSetOutOfMemoryName(o.source);
  return buildDocument(o);
}
