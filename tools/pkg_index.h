// vrn-pkg's index of a raw document, the index record every source gives, and the
// lines of the small text files (index, language) it reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PkgIndexEntry {
  std::string title;  // code page 437, at most 50 bytes
  int32_t offset;     // relative to the text start, or -1
};

// Lines of a small UTF-8 text file (a language or an index file): a leading byte
// order mark is skipped; LF or CR LF ends a line.
struct TextFileLines {
  const std::vector<uint8_t>* data;
  size_t pos;
  int line;  // number of the line last returned
};
void textLinesBegin(TextFileLines* t, const std::vector<uint8_t>* data);
bool textLinesNext(TextFileLines* t, std::string* text);

// The index of a raw document: lines OFFSET<TAB>TITLE. Offsets are checked against
// the text (textFd at textBase holds textLength bytes): -1, or a line start.
int loadIndexFile(const char* path, int textFd, int64_t textBase, int64_t textLength, std::vector<PkgIndexEntry>* index,
                  bool utf8 = false);
