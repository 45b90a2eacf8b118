// vrn-pkg dump: what a VRN_DOC.EXE holds, one "name: value" a line; --text writes the
// decoded text and --font the decoded font to standard output.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "format/byte_scan.h"
#include "format/doc_format.h"
#include "format/file_sum.h"
#include "format/le.h"
#include "format/plain_text.h"
#include "format/seal.h"
#include "platform/cp437.h"
#include "platform/terminal.h"
#include "tools/pkg.h"
#include "tools/pkg_error.h"
#include "tools/pkg_markup.h"
#include "tools/pkg_raw_lines.h"

namespace {

// A view of a whole file. Nothing here unmaps it, so pointers into data stay usable until the
// process ends.
struct Mapped {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Maps the file read-only; 0, or -1 after one message. An empty file is refused before mmap, which
// rejects a zero length with a less helpful error.
int mapFile(const char* path, Mapped* m) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    // The message comes before close, which could overwrite errno.
    pkgError("%s: %s", path, strerror(errno));
    if (fd >= 0) close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode) || st.st_size == 0) {
    pkgError("%s: not a VRN_DOC.EXE (%s)", path, S_ISREG(st.st_mode) ? "empty" : "not a file");
    close(fd);
    return -1;
  }
  void* p = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  // A mapping outlives its descriptor, so closing here is right whether or not mmap succeeded.
  close(fd);
  if (p == MAP_FAILED) {
    pkgError("%s: %s", path, strerror(errno));
    return -1;
  }
  m->data = static_cast<const uint8_t*>(p);
  m->size = size_t(st.st_size);
  return 0;
}

// Writes all n bytes to descriptor 1, going on after short writes and interruptions. It bypasses
// stdio, so a dump should not mix it with printf, whose buffered text could come out later. With n
// 0 it succeeds without a write.
int writeOut(const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(1, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      pkgError("standard output: %s", strerror(errno));
      return -1;
    }
    p += w;
    n -= size_t(w);
  }
  return 0;
}

// A stored text as UTF-8: a UTF-8 document's as it is.
bool gShownUtf8 = false;
std::string shown(const char* text) { return gShownUtf8 ? std::string(text) : cp437ToUtf8String(text, strlen(text)); }

std::string flagNames(uint8_t f) {
  std::string s;
  const struct {
    uint8_t bit;
    const char* name;
  } names[] = {{DOC_PRINT, "DOC_PRINT"},       {DOC_FONT, "DOC_FONT"}, {DOC_NOTICE, "DOC_NOTICE"},
               {DOC_PASSWORD, "DOC_PASSWORD"}, {DOC_UTF8, "DOC_UTF8"}, {DOC_EXIT_NOTE, "DOC_EXIT_NOTE"}};
  for (auto& n : names)
    if (f & n.bit) s += std::string(" ") + n.name;
  return s;
}

// The text descrambled, a chunk at a time, to use(p, n) until it returns false.
template <class Use>
bool forEachTextChunk(const Mapped& m, const DocumentHeader& h, int32_t textStart, Use use) {
  // One key stream serves the whole loop. It starts at textStart and moves on with each decoded
  // chunk, so chunks must be decoded in file order without gaps.
  AdditiveStream key = textStreamAt(&h, textStart, textStart);
  const size_t chunk = size_t(1) << 20;
  // Decoding works in place and the mapping is read-only, hence the copy. A text of 2.5 MiB passes
  // as chunks of 1, 1 and 0.5 MiB.
  std::vector<uint8_t> buf(chunk);
  for (int64_t at = textStart; at < int64_t(m.size);) {
    size_t n = size_t(int64_t(m.size) - at) < chunk ? size_t(int64_t(m.size) - at) : chunk;
    memcpy(buf.data(), m.data + at, n);
    streamDecode(&key, buf.data(), n);
    if (!use(buf.data(), n)) return false;
    at += int64_t(n);
  }
  return true;
}

// A file whose record holds no document: a checker (its expected sums), another
// sealed program, or a bare program as the build leaves it.
int dumpProgramWithoutDocument(const char* path, const uint8_t* data, size_t size, int64_t rec) {
  int32_t vrnSum = int32_t(readLe32(data + rec + offsetof(SealRecord, expectedVrnSum)));
  int32_t docSum = int32_t(readLe32(data + rec + offsetof(SealRecord, expectedDocSum)));
  bool sealed = imageSealed(data, size, size);
  uint32_t trailer = size >= 4 ? readLe32(data + size - 4) : 0;
  static const char kCheckerBanner[] = "Integrity Checker";
  bool checker = vrnSum != 0 || docSum != 0 || memmem(data, size, kCheckerBanner, sizeof kCheckerBanner - 1) != nullptr;
  if (checker) {
    printf("program: %s integrity checker (VRN_AUTH.EXE); it holds no document\n", sealed ? "sealed" : "bare");
    printf("expectedVrnSum: %d (VRN.EXE)\n", vrnSum);
    printf("expectedDocSum: %d (VRN_DOC.EXE)\n", docSum);
    if (sealed) printf("storedSum: %d (its own, the last 4 bytes)\n", int32_t(trailer));
    printf("seal: %s\n", sealed ? "intact" : "none (not sealed: vrn-pkg auth makes one)");
    return 0;
  }
  if (sealed) {
    pkgError("%s: a sealed program without a document (such as VRN.EXE), not a VRN_DOC.EXE", path);
    return 1;
  }
  pkgError("%s: a bare viewer: it holds no document", path);
  return 1;
}

const char kDumpUsage[] = "usage: vrn-pkg dump [--text [--utf8] | --font | --language] FILE";

struct DumpOptions {
  bool text = false, font = false, language = false, utf8 = false;
  const char* path = nullptr;
};

// 0, or 2 after the usage message.
int parseDumpOptions(int argc, char** argv, DumpOptions* o) {
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--text") == 0) o->text = true;
    else if (strcmp(argv[i], "--utf8") == 0) o->utf8 = true;
    else if (strcmp(argv[i], "--font") == 0) o->font = true;
    else if (strcmp(argv[i], "--language") == 0) o->language = true;
    else if (!o->path && argv[i][0] != '-') o->path = argv[i];
    else {
      pkgCommandError("dump", "unexpected argument: %s", argv[i]);
      fprintf(stderr, "%s\n", kDumpUsage);
      return 2;
    }
  }
  if (!o->path || int(o->text) + int(o->font) + int(o->language) > 1 || (o->utf8 && !o->text)) {
    fprintf(stderr, "%s\n", kDumpUsage);
    return 2;
  }
  return 0;
}

// A viewer's file and where its header places the sections.
struct DumpedDocument {
  const char* path;
  Mapped m;
  uint32_t documentOffset;
  DocumentHeader h;
  // Kept instead of acted upon, so that a document with a failed header check can still be shown;
  // printHeaderFields turns it into a status.
  int headerResult;  // decodeDocumentHeader's
  DocumentLayout at;
  int32_t textStart;
  int64_t textLength;
  // Must be true before the text is read: forEachTextChunk does no check of its own.
  bool textInside;
};

// openDumped found a document block to show.
constexpr int kDocumentFound = -1;

// kDocumentFound, or the command's exit status once a file without a document has
// been described or refused.
int openDumped(const char* path, DumpedDocument* d) {
  d->path = path;
  if (mapFile(path, &d->m) != 0) return 1;
  const Mapped& m = d->m;
  int64_t rec = findViewerSealRecord(m.data, m.size);
  if (rec < 0) {
    pkgError("%s: not a VRN_DOC.EXE (no single seal record)", path);
    return 1;
  }
  d->documentOffset = readLe32(m.data + rec + offsetof(SealRecord, documentOffset));
  if (d->documentOffset == 0) return dumpProgramWithoutDocument(path, m.data, m.size, rec);
  if (uint64_t(d->documentOffset) + kDocHeaderSize > m.size) {
    pkgError("%s: no document block (the file ends before offset %u + 132)", path, unsigned(d->documentOffset));
    return 1;
  }
  d->headerResult = decodeDocumentHeader(m.data + d->documentOffset, &d->h);
  gShownUtf8 = (d->h.flags & DOC_UTF8) != 0;
  d->at = documentLayout(&d->h, d->documentOffset);
  d->textStart = d->at.textStart;
  // The viewer computes textStart in 32 bits; the text is only where it says when that
  // neither wrapped nor went back before the language block.
  d->textLength = int64_t(m.size) - d->textStart;
  d->textInside = d->at.text == int64_t(d->textStart) && d->at.text >= d->at.language && d->at.text <= int64_t(m.size);
  return kDocumentFound;
}

int dumpFont(const DumpedDocument& d) {
  if (!(d.h.flags & DOC_FONT)) {
    pkgError("%s: the document carries no font", d.path);
    return 1;
  }
  uint8_t glyphs[kFontSize];
  // The section must lie wholly inside the mapping before the copy. The copy is needed because
  // decodeFont changes the bytes in place.
  if (d.at.font < 0 || d.at.font + kFontSize > int64_t(d.m.size)) {
    pkgError("%s: the font section lies outside the file", d.path);
    return 1;
  }
  memcpy(glyphs, d.m.data + d.at.font, kFontSize);
  decodeFont(glyphs);
  return writeOut(glyphs, kFontSize) == 0 ? 0 : 1;
}

// The stored bytes for a terminal: each control byte (TAB and the line ends aside) as the
// line console shows it, since raw it would act as a command there; the rest as stored.
void terminalSafe(const uint8_t* p, size_t n, bool utf8, std::string* out) {
  char glyph[4];
  for (size_t i = 0; i < n; i++) {
    uint8_t b = p[i];
    bool control = (b < 0x20 && b != 9 && b != 10 && b != 13) || b == 0x7F || (!utf8 && b >= 0x80 && b < 0xA0);
    if (control) out->append(glyph, size_t(shownGlyph(b, utf8, glyph)));
    else out->push_back(char(b));
  }
}

// The stored bytes (control bytes mapped on a terminal), or as a person reads them: no
// codes, UTF-8, LF.
int dumpText(const DumpedDocument& d, bool utf8) {
  if (!utf8 && !stdoutIsTty()) {
    bool written =
        forEachTextChunk(d.m, d.h, d.textStart, [](const uint8_t* p, size_t n) { return writeOut(p, n) == 0; });
    return written ? 0 : 1;
  }
  if (!utf8) {
    bool utf8Locale = localeIsUtf8();
    std::string shown;
    bool written = forEachTextChunk(d.m, d.h, d.textStart, [&](const uint8_t* p, size_t n) {
      shown.clear();
      terminalSafe(p, n, utf8Locale, &shown);
      return writeOut(reinterpret_cast<const uint8_t*>(shown.data()), shown.size()) == 0;
    });
    return written ? 0 : 1;
  }
  PlainTextState plain;
  plainTextBegin(&plain, (d.h.flags & DOC_UTF8) != 0);
  std::vector<char> out;
  bool written = forEachTextChunk(d.m, d.h, d.textStart, [&](const uint8_t* p, size_t n) {
    out.resize(plainTextRoom(n));
    size_t w = plainTextFeed(&plain, p, n, out.data());
    return writeOut(reinterpret_cast<const uint8_t*>(out.data()), w) == 0;
  });
  out.resize(plainTextRoom(0));
  size_t w = plainTextEnd(&plain, out.data());
  return written && writeOut(reinterpret_cast<const uint8_t*>(out.data()), w) == 0 ? 0 : 1;
}

// As the viewer reads it: tag and entries from offset 132, the sum at the fixed place;
// what the file lacks reads as zeros.
void readLanguageBlock(const DumpedDocument& d, uint8_t block[kLanguageBlockSize]) {
  memset(block, 0, kLanguageBlockSize);
  size_t blockAt = size_t(d.at.language);
  // The subtraction is unsigned and needs blockAt to be at most the file size; openDumped has
  // already required the 132 header bytes to be there. With 10 bytes left, 10 are copied and the
  // rest of the block stays zero.
  size_t have = d.m.size - blockAt < size_t(kLanguageBlockSize) ? d.m.size - blockAt : size_t(kLanguageBlockSize);
  memcpy(block, d.m.data + blockAt, have);
}

// The texts as a language file for --language, ready to translate.
int dumpLanguageFile(const DumpedDocument& d) {
  uint8_t block[kLanguageBlockSize];
  readLanguageBlock(d, block);
  if (checkLanguageBlock(block) != 0) {
    pkgError("%s: the language block is corrupted", d.path);
    return 1;
  }
  LanguageTable t;
  decodeLanguageEntries(block, &t);
  for (int i = 0; i < kLanguageEntries; i++)
    printf("%s=%s\n", kLanguageLayout[i].name, shown(languageSlot(&t, i)).c_str());
  // Output is buffered, so a full disk or closed pipe may show up only at the flush; it has to
  // reach the exit status.
  return fflush(stdout) == 0 ? 0 : 1;
}

// The header's fields by their names; false when its check fails.
bool printHeaderFields(const DumpedDocument& d) {
  const DocumentHeader& h = d.h;
  printf("documentOffset: %u\n", unsigned(d.documentOffset));
  printf("textStart: %d\n", d.textStart);
  printf("textLength: %lld\n", static_cast<long long>(d.textLength));
  printf("title: %s\n", shown(h.title).c_str());
  printf("exitNote: %s\n", shown(h.exitNote).c_str());
  printf("flags: 0x%02X%s\n", h.flags, flagNames(h.flags).c_str());
  printf("encoding: %s\n", (h.flags & DOC_UTF8) ? "utf-8" : "cp437");
  printf("textColors: %d,%d\n", h.textColors & 15, h.textColors >> 4);
  printf("barColors: %d,%d\n", h.barColors & 15, h.barColors >> 4);
  printf("totalLines: %d\n", h.totalLines);
  printf("indexSize: %d\n", h.indexSize);
  printf("languageSize: %d\n", h.languageSize);
  printf("headerCheck: %s\n", d.headerResult == 0 ? "valid" : d.headerResult < 0 ? "wrong magic" : "wrong sum");
  return d.headerResult == 0;
}

// The seal: the image before the block sums to the trailer in front of it.
bool printSeal(const DumpedDocument& d) {
  bool sealed = imageSealed(d.m.data, d.m.size, d.documentOffset);
  printf("seal: %s\n", sealed ? "intact" : "modified");
  return sealed;
}

bool printIndex(const DumpedDocument& d) {
  const DocumentHeader& h = d.h;
  // A negative indexSize gives no entries, so the loop below does not run. The division drops a
  // remainder, which the next test reports as damage.
  int64_t entries = h.indexSize > 0 ? h.indexSize / kIndexEntrySize : 0;
  if (h.indexSize % kIndexEntrySize != 0 || d.at.index < d.at.language ||
      d.at.index + entries * kIndexEntrySize > int64_t(d.m.size)) {
    printf("index: damaged (indexSize %d)\n", h.indexSize);
    return false;
  }
  for (int64_t i = 0; i < entries; i++) {
    const uint8_t* e = d.m.data + d.at.index + i * kIndexEntrySize;
    // One byte more than the title field, for the terminating zero that shown needs to find the
    // length.
    char title[kIndexTitleSize + 1];
    decodeIndexTitle(e, title);
    printf("index: %d\t%s\n", int32_t(readLe32(e + kIndexOffsetAt)), shown(title).c_str());
  }
  return true;
}

// The viewer trusts totalLines for its page count, and every line must be within what
// it lays out and moves back across.
bool printLineChecks(const DumpedDocument& d) {
  bool valid = true;
  int64_t crs = 0;
  RawLineScan scan;
  rawScanBegin(&scan, (d.h.flags & DOC_UTF8) != 0);
  forEachTextChunk(d.m, d.h, d.textStart, [&](const uint8_t* p, size_t n) {
    crs += countByteLong(p, n, kCR);
    rawScanFeed(&scan, p, n);
    return true;
  });
  if (crs + 1 == int64_t(d.h.totalLines)) {
    printf("lineCheck: valid\n");
  } else {
    printf("lineCheck: the text holds %lld lines, not %d\n", static_cast<long long>(crs + 1), d.h.totalLines);
    valid = false;
  }
  if (rawScanLines(&scan) == 0) {
    printf("lineLimits: valid\n");
  } else {
    printf("lineLimits: %zu lines over %d cells or %d bytes, the first line %lld\n", scan.over.size(), kLineCellLimit,
           (d.h.flags & DOC_UTF8) ? kUtf8LineBytes : kCp437LineBytes, static_cast<long long>(scan.over[0].line));
    valid = false;
  }
  return valid;
}

// One "name: value" a line, every check made; 1 when one fails.
int dumpFields(const DumpedDocument& d) {
  int status = 0;
  if (!printHeaderFields(d)) status = 1;
  if (!printSeal(d)) status = 1;
  uint8_t block[kLanguageBlockSize];
  readLanguageBlock(d, block);
  int languageResult = checkLanguageBlock(block);
  printf("languageCheck: %s\n", languageResult == 0 ? "valid" : "corrupted");
  if (languageResult != 0) status = 1;
  if (!d.textInside) {
    printf("text: outside the file\n");
    status = 1;
  }
  if (!printIndex(d)) status = 1;
  if (d.textInside && !printLineChecks(d)) status = 1;
  LanguageTable t;
  decodeLanguageEntries(block, &t);
  for (int i = 0; i < kLanguageEntries; i++)
    printf("%s: %s\n", kLanguageLayout[i].name, shown(languageSlot(&t, i)).c_str());
  if (fflush(stdout) != 0) {
    pkgError("standard output: %s", strerror(errno));
    return 1;
  }
  return status;
}

}  // namespace

int pkgDump(int argc, char** argv) {
  DumpOptions o;
  if (int r = parseDumpOptions(argc, argv, &o); r != 0) return r;
  pkgSetOutOfMemoryName(o.path);
  DumpedDocument d;
  if (int r = openDumped(o.path, &d); r != kDocumentFound) return r;
  if (o.text || o.font) {
    if (!d.textInside) {
      pkgError("%s: the header places the text outside the file", o.path);
      return 1;
    }
    return o.font ? dumpFont(d) : dumpText(d, o.utf8);
  }
  if (o.language) return dumpLanguageFile(d);
  return dumpFields(d);
}
