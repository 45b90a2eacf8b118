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

#include "console/file_sum.h"
#include "console/le.h"
#include "console/seal.h"
#include "console/terminal.h"
#include "docformat/byte_scan.h"
#include "tools/pkg.h"
#include "tools/pkg_doc.h"
#include "tools/pkg_error.h"

namespace {

struct Mapped {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

int mapFile(const char* path, Mapped* m) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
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
  close(fd);
  if (p == MAP_FAILED) {
    pkgError("%s: %s", path, strerror(errno));
    return -1;
  }
  m->data = static_cast<const uint8_t*>(p);
  m->size = size_t(st.st_size);
  return 0;
}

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

std::string shown(const char* cp437) { return cp437ToUtf8String(cp437, strlen(cp437)); }

std::string flagNames(uint8_t f) {
  std::string s;
  const struct {
    uint8_t bit;
    const char* name;
  } names[] = {{DOC_PRINT, "DOC_PRINT"},
               {DOC_FONT, "DOC_FONT"},
               {DOC_NOTICE, "DOC_NOTICE"},
               {DOC_PASSWORD, "DOC_PASSWORD"},
               {DOC_EXIT_NOTE, "DOC_EXIT_NOTE"}};
  for (auto& n : names)
    if (f & n.bit) s += std::string(" ") + n.name;
  return s;
}

// The text descrambled, a chunk at a time, to use(p, n) until it returns false.
template <class Use>
bool forEachTextChunk(const Mapped& m, const DocumentHeader& h, int32_t textStart, Use use) {
  AdditiveStream key = textStreamAt(&h, textStart, textStart);
  const size_t chunk = size_t(1) << 20;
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
  bool sealed = false;
  uint32_t trailer = 0;
  if (size >= 4) {
    FileSumState sum;
    fileSumInit(&sum);
    fileSumUpdate(&sum, data, size - 4);
    trailer = readLe32(data + size - 4);
    sealed = uint32_t(sum.sum) == trailer;
  }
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

}  // namespace

int pkgDump(int argc, char** argv) {
  bool text = false, font = false, language = false, utf8 = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--text") == 0) text = true;
    else if (strcmp(argv[i], "--utf8") == 0) utf8 = true;
    else if (strcmp(argv[i], "--font") == 0) font = true;
    else if (strcmp(argv[i], "--language") == 0) language = true;
    else if (!path && argv[i][0] != '-') path = argv[i];
    else {
      pkgCommandError("dump", "unexpected argument: %s\n%s", argv[i], kDumpUsage);
      return 2;
    }
  }
  if (!path || int(text) + int(font) + int(language) > 1 || (utf8 && !text)) {
    fprintf(stderr, "%s\n", kDumpUsage);
    return 2;
  }
  Mapped m;
  if (mapFile(path, &m) != 0) return 1;
  int64_t rec = findViewerSealRecord(m.data, m.size);
  if (rec < 0) {
    pkgError("%s: not a VRN_DOC.EXE (no single seal record)", path);
    return 1;
  }
  uint32_t documentOffset = readLe32(m.data + rec + offsetof(SealRecord, documentOffset));
  if (documentOffset == 0) return dumpProgramWithoutDocument(path, m.data, m.size, rec);
  if (uint64_t(documentOffset) + kDocHeaderSize > m.size) {
    pkgError("%s: no document block (the file ends before offset %u + 132)", path, unsigned(documentOffset));
    return 1;
  }
  DocumentHeader h;
  int headerResult = decodeDocumentHeader(m.data + documentOffset, &h);
  const DocumentLayout at = documentLayout(&h, documentOffset);
  int32_t textStart = at.textStart;
  // The viewer computes textStart in 32 bits; the text is only where it says when that
  // neither wrapped nor went back before the language block.
  int64_t textLength = int64_t(m.size) - textStart;
  bool textInside = at.text == int64_t(textStart) && at.text >= at.language && at.text <= int64_t(m.size);

  if (text || font) {
    if (!textInside) {
      pkgError("%s: the header places the text outside the file", path);
      return 1;
    }
    if (font) {
      if (!(h.flags & DOC_FONT)) {
        pkgError("%s: the document carries no font", path);
        return 1;
      }
      uint8_t glyphs[kFontSize];
      if (at.font < 0 || at.font + kFontSize > int64_t(m.size)) {
        pkgError("%s: the font section lies outside the file", path);
        return 1;
      }
      memcpy(glyphs, m.data + at.font, kFontSize);
      decodeFont(glyphs);
      return writeOut(glyphs, kFontSize) == 0 ? 0 : 1;
    }
    if (utf8) {
      // As a person reads it: no codes, UTF-8, LF.
      PlainTextState plain;
      plainTextBegin(&plain);
      std::string out;
      bool written = forEachTextChunk(m, h, textStart, [&](const uint8_t* p, size_t n) {
        out.clear();
        plainTextFeed(&plain, p, n, &out);
        return writeOut(reinterpret_cast<const uint8_t*>(out.data()), out.size()) == 0;
      });
      out.clear();
      plainTextEnd(&plain, &out);
      return written && writeOut(reinterpret_cast<const uint8_t*>(out.data()), out.size()) == 0 ? 0 : 1;
    }
    bool written = forEachTextChunk(m, h, textStart, [](const uint8_t* p, size_t n) { return writeOut(p, n) == 0; });
    return written ? 0 : 1;
  }

  if (language) {
    // The texts as a language file for --language, ready to translate.
    uint8_t block[kLanguageBlockSize];
    memset(block, 0, sizeof block);
    size_t blockAt = size_t(at.language);
    size_t have = m.size - blockAt < sizeof block ? m.size - blockAt : sizeof block;
    memcpy(block, m.data + blockAt, have);
    if (checkLanguageBlock(block) != 0) {
      pkgError("%s: the language block is corrupted", path);
      return 1;
    }
    LanguageTable t;
    decodeLanguageEntries(block, &t);
    for (int i = 0; i < kLanguageEntries; i++)
      printf("%s=%s\n", kLanguageLayout[i].name, shown(languageSlot(&t, i)).c_str());
    return fflush(stdout) == 0 ? 0 : 1;
  }

  int status = 0;
  printf("documentOffset: %u\n", unsigned(documentOffset));
  printf("textStart: %d\n", textStart);
  printf("textLength: %lld\n", static_cast<long long>(textLength));
  printf("title: %s\n", shown(h.title).c_str());
  printf("exitNote: %s\n", shown(h.exitNote).c_str());
  printf("flags: 0x%02X%s\n", h.flags, flagNames(h.flags).c_str());
  printf("textColors: %d,%d\n", h.textColors & 15, h.textColors >> 4);
  printf("barColors: %d,%d\n", h.barColors & 15, h.barColors >> 4);
  printf("totalLines: %d\n", h.totalLines);
  printf("indexSize: %d\n", h.indexSize);
  printf("languageSize: %d\n", h.languageSize);
  printf("headerCheck: %s\n", headerResult == 0 ? "valid" : headerResult < 0 ? "wrong magic" : "wrong sum");
  if (headerResult != 0) status = 1;

  // The seal: the image before the block sums to the trailer in front of it.
  FileSumState sum;
  fileSumInit(&sum);
  bool sealed = documentOffset >= 4 && documentOffset <= m.size;
  if (sealed) {
    fileSumUpdate(&sum, m.data, documentOffset - 4);
    sealed = uint32_t(sum.sum) == readLe32(m.data + documentOffset - 4);
  }
  printf("seal: %s\n", sealed ? "intact" : "modified");
  if (!sealed) status = 1;

  // As the viewer reads it: tag and entries from offset 132, the sum at the fixed place.
  uint8_t block[kLanguageBlockSize];
  memset(block, 0, sizeof block);
  size_t blockAt = size_t(at.language);
  size_t have = m.size - blockAt < sizeof block ? m.size - blockAt : sizeof block;
  memcpy(block, m.data + blockAt, have);
  int languageResult = checkLanguageBlock(block);
  printf("languageCheck: %s\n", languageResult == 0 ? "valid" : "corrupted");
  if (languageResult != 0) status = 1;

  if (!textInside) {
    printf("text: outside the file\n");
    status = 1;
  }
  int64_t entries = h.indexSize > 0 ? h.indexSize / kIndexEntrySize : 0;
  if (h.indexSize % kIndexEntrySize != 0 || at.index < at.language ||
      at.index + entries * kIndexEntrySize > int64_t(m.size)) {
    printf("index: damaged (indexSize %d)\n", h.indexSize);
    status = 1;
  } else {
    for (int64_t i = 0; i < entries; i++) {
      const uint8_t* e = m.data + at.index + i * kIndexEntrySize;
      char title[kIndexTitleSize + 1];
      decodeIndexTitle(e, title);
      printf("index: %d\t%s\n", int32_t(readLe32(e + kIndexOffsetAt)), shown(title).c_str());
    }
  }
  if (textInside) {
    // The viewer trusts totalLines for its page count.
    int64_t crs = 0;
    RawLineScan scan;
    rawScanBegin(&scan);
    forEachTextChunk(m, h, textStart, [&](const uint8_t* p, size_t n) {
      crs += countByteLong(p, n, kCR);
      rawScanFeed(&scan, p, n);
      return true;
    });
    if (crs + 1 == int64_t(h.totalLines)) {
      printf("lineCheck: valid\n");
    } else {
      printf("lineCheck: the text holds %lld lines, not %d\n", static_cast<long long>(crs + 1), h.totalLines);
      status = 1;
    }
    // Every line within what the viewer lays out and moves back across.
    if (rawScanLines(&scan) == 0) {
      printf("lineLimits: valid\n");
    } else {
      printf("lineLimits: %zu lines over 137 cells or 270 bytes, the first line %lld\n", scan.over.size(),
             static_cast<long long>(scan.over[0].line));
      status = 1;
    }
  }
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
