// The index of a raw document: lines OFFSET<TAB>TITLE, OFFSET relative to the text.
#include "tools/pkg_index.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format/doc_format.h"
#include "tools/pkg.h"
#include "tools/pkg_error.h"
#include "tools/pkg_markup.h"

namespace {

// A line start is the text's first byte or the byte two after a CR.
bool isLineStart(int fd, int64_t textBase, int64_t offset) {
  // The first line has no CR before it, so it is accepted without reading. For offset 10 the byte
  // at 8 has to be the CR.
  if (offset == 0) return true;
  uint8_t cr;
  ssize_t n;
  // pread leaves the descriptor's file position alone, so callers need not restore it.
  do n = pread(fd, &cr, 1, off_t(textBase + offset - 2));
  while (n < 0 && errno == EINTR);
  return n == 1 && cr == kCR;
}

}  // namespace

// Only the pointer is kept: the vector has to outlive t and stay unchanged while lines are read.
void textLinesBegin(TextFileLines* t, const std::vector<uint8_t>* data) {
  t->data = data;
  t->line = 0;
  const std::vector<uint8_t>& d = *data;
  t->pos = (d.size() >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF) ? 3 : 0;
}

bool textLinesNext(TextFileLines* t, std::string* text) {
  const std::vector<uint8_t>& d = *t->data;
  size_t i = t->pos, n = d.size();
  if (i >= n) return false;
  size_t end = i;
  while (end < n && d[end] != '\n') end++;
  size_t stop = end;
  if (stop > i && d[stop - 1] == '\r') stop--;
  text->assign(reinterpret_cast<const char*>(d.data() + i), stop - i);
  // May land one past the size when the last line has no LF; the test at the top then ends the
  // loop. "a\r\nb" gives "a" with pos 3, "b" with pos 5, then false.
  t->pos = end + 1;
  t->line++;
  return true;
}

// Entries are appended to index in file order. Those before a faulty line stay there when -1 is
// returned.
int loadIndexFile(const char* path, int textFd, int64_t textBase, int64_t textLength, std::vector<PkgIndexEntry>* index,
                  bool utf8) {
  std::vector<uint8_t> data;
  if (readWholeFile(path, &data) != 0) return -1;
  TextFileLines lines;
  textLinesBegin(&lines, &data);
  std::string text;
  while (textLinesNext(&lines, &text)) {
    int line = lines.line;
    // Blank lines are skipped but still counted, so line numbers in messages match the file.
    if (text.empty()) continue;
    size_t tab = text.find('\t');
    if (tab == std::string::npos || tab == 0) {
      pkgError("%s: line %d: expected OFFSET<TAB>TITLE", path, line);
      return -1;
    }
    std::string num = text.substr(0, tab);
    char* numEnd = nullptr;
    // strtoll sets errno only on failure, so an old value has to be cleared first.
    errno = 0;
    long long offset = strtoll(num.c_str(), &numEnd, 10);
    // A well-formed number too big for long long is reported as out of range, not as malformed.
    if (errno == ERANGE && *numEnd == 0) {
      pkgError("%s: line %d: offset %s lies outside the text (0 to %lld, or -1)", path, line, num.c_str(),
               static_cast<long long>(textLength));
      return -1;
    }
    // strtoll would accept leading spaces or a plus sign; the test of the first character refuses
    // them. A lone "-" converts nothing and leaves numEnd on the sign.
    if (errno != 0 || *numEnd != 0 || (num[0] != '-' && (num[0] < '0' || num[0] > '9'))) {
      pkgError("%s: line %d: offset \"%s\" is not a decimal number", path, line, num.c_str());
      return -1;
    }
    if (offset < -1 || offset > textLength) {
      pkgError("%s: line %d: offset %lld lies outside the text (0 to %lld, or -1)", path, line, offset,
               static_cast<long long>(textLength));
      return -1;
    }
    if (offset >= 0 && !isLineStart(textFd, textBase, offset)) {
      pkgError("%s: line %d: offset %lld is not the start of a line", path, line, offset);
      return -1;
    }
    std::string title, what;
    int col = 0;
    if (utf8LineToText(text.data() + tab + 1, text.size() - tab - 1, utf8, &title, &col, &what) != 0) {
      // tab + 1 counts the bytes before the title, and col is the place within it.
      pkgError("%s: line %d, column %d: %s", path, line, int(tab) + 1 + col, what.c_str());
      return -1;
    }
    if (title.empty()) {
      pkgError("%s: line %d: index entry without a title", path, line);
      return -1;
    }
    // Measured after conversion, as the title's size in the source line may differ.
    if (title.size() > size_t(kIndexTitleSize)) {
      pkgError("%s: line %d: title is %zu %s long; at most 50 fit", path, line, title.size(),
               utf8 ? "bytes" : "characters");
      return -1;
    }
    index->push_back(PkgIndexEntry{title, int32_t(offset)});
  }
  return 0;
}
