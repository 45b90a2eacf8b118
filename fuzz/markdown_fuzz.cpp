// The Markdown and plain text converters over arbitrary bytes (HTML and GitHub's
// extensions included): always a document the viewer can show, or under --strict a
// refusal. A document keeps every line within 137 cells and 270 bytes (1096 in UTF-8,
// then valid UTF-8 and cells by character width) with its CR LF and colour codes, holds
// the viewer's code byte only inside well-formed colour codes, and its index leads to
// line starts.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "format/doc_format.h"
#include "platform/cp437.h"
#include "platform/unicode_text.h"
#include "tools/pkg_index.h"
#include "tools/pkg_markdown.h"
#include "tools/pkg_plain_source.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "markdown_fuzz: %s\n", what);
    abort();
  }
}

void checkDocument(const std::vector<uint8_t>& t, const std::vector<PkgIndexEntry>& index, const std::string& title,
                   bool utf8) {
  const int byteLimit = (utf8 ? kUtf8LineBytes : kCp437LineBytes) - 2;
  int cells = 0, bytes = 0;
  for (size_t i = 0; i < t.size(); i++) {
    uint8_t c = t[i];
    if (c == '#' && i + 3 < t.size() && t[i + 1] == 0xFF) {
      bytes += 4;
      check(bytes <= byteLimit, "line longer than the byte limit with its CR LF");
      uint8_t f = t[i + 2], b = t[i + 3];
      check((f >= '0' && f <= '9') || (f >= 'A' && f <= 'F') || f == '@', "colour code with a bad letter");
      check(b == '@', "colour code with a background");
      i += 3;
      continue;
    }
    check(c != 0xFF && c != 0 && c != 10, "code byte, zero or line feed outside its place");
    if (c == 13) {
      check(i + 1 < t.size() && t[i + 1] == 10, "CR without LF");
      i++;
      cells = 0;
      bytes = 0;
      continue;
    }
    if (utf8 && c >= 0x80) {
      uint32_t cp = 0;
      int used = decodeUtf8(t.data() + i, t.size() - i, &cp);
      check(used > 1, "invalid UTF-8 in a UTF-8 text");
      cells += unicodeCellWidth(cp);
      bytes += used;
      i += size_t(used) - 1;
    } else {
      cells += c == 9 ? 8 : 1;
      bytes++;
    }
    check(cells <= 137, "line wider than 137 cells");
    check(bytes <= byteLimit, "line longer than the byte limit with its CR LF");
  }
  check(t.empty() || (t.size() >= 2 && t[t.size() - 2] == 13), "last line not ended");
  for (const PkgIndexEntry& e : index) {
    check(!e.title.empty() && e.title.size() <= 50, "index title empty or longer than 50");
    check(e.offset >= 0 && size_t(e.offset) <= t.size(), "index entry outside the text");
    check(e.offset == 0 || (e.offset >= 2 && t[size_t(e.offset) - 2] == 13), "index entry not at a line start");
    for (char c : e.title) check(uint8_t(c) != 0xFF && c != 13 && c != 10 && c != 0, "title with a code byte");
  }
  check(title.size() <= 50, "title longer than 50");
  if (utf8) {
    auto valid = [](const std::string& s) {
      for (size_t i = 0; i < s.size();) {
        uint32_t cp = 0;
        int used = decodeUtf8(reinterpret_cast<const uint8_t*>(s.data()) + i, s.size() - i, &cp);
        if (used <= 0) return false;
        i += size_t(used);
      }
      return true;
    };
    check(valid(title), "title cut inside a character");
    for (const PkgIndexEntry& e : index) check(valid(e.title), "index title cut inside a character");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Byte 0 picks the layout (wrap width 20-137, UTF-8, --strict); the rest is the source.
  MarkdownStyle style;
  if (size > 0) {
    style.wrap = 20 + data[0] % 118;
    style.utf8 = data[0] & 0x40;
    style.strict = data[0] & 0x80;
    data++;
    size--;
  }
  std::vector<uint8_t> text;
  std::vector<PkgIndexEntry> index;
  std::string title;
  style.report = false;  // warnings are expected on almost every input
  int r = convertMarkdown("fuzz.md", data, size, style, &text, &index, &title);
  check(r == 0 || style.strict, "a source refused without --strict");
  if (r == 0) checkDocument(text, index, title, style.utf8);
  // The same bytes as a plain text source: the same guarantees, no index.
  r = convertPlainSource("fuzz.txt", data, size, style, &text);
  check(r == 0 || style.strict, "a plain source refused without --strict");
  if (r == 0) checkDocument(text, {}, "", style.utf8);
  // The same source in small pieces: every cut between blocks, a paragraph going on
  // across them, the definitions and footnotes gathered from other pieces.
  style.pieceBytes = 64;
  std::vector<uint8_t> cutText;
  r = convertMarkdown("fuzz.md", data, size, style, &cutText, &index, &title);
  if (r == 0) checkDocument(cutText, index, title, style.utf8);
  return 0;
}
