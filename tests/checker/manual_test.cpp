// The manual as it ships inside build/dist/VRN_DOC.EXE, read back with vrn-pkg dump:
// it fits the screen, its index leads to its headings, and it names what users meet.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "process.h"

namespace {

const std::string kDist = VRN_DIST_DIR;

struct Manual {
  std::vector<std::string> rawLines;  // decoded, with the inline codes
  std::vector<std::string> lines;     // as shown: codes removed
  std::vector<std::pair<long, std::string>> index;
  bool ok = false;
};

std::string shown(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); i++) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c == '#' && i + 1 < raw.size() && static_cast<unsigned char>(raw[i + 1]) == 0xFF) {
      i += 3;  // colour change, 4 bytes
    } else if (c == 0xFF && i + 1 < raw.size() && raw[i + 1] == '#') {
      i += 1;  // colour reset
    } else if (c == '!' && i + 1 < raw.size() && static_cast<unsigned char>(raw[i + 1]) == 0xFF) {
      i += 1;  // hidden mark
    } else if (c == '\t') {
      out.append(8, ' ');
    } else {
      out.push_back(char(c));
    }
  }
  return out;
}

const Manual& manual() {
  static Manual m;
  static bool loaded = false;
  if (loaded) return m;
  loaded = true;
  RunResult text = runIn(kDist, {kDist + "/vrn-pkg", "dump", "--text", kDist + "/VRN_DOC.EXE"});
  RunResult info = runIn(kDist, {kDist + "/vrn-pkg", "dump", kDist + "/VRN_DOC.EXE"});
  if (text.status != 0 || info.status != 0) return m;
  size_t at = 0;
  std::map<long, size_t> lineAt;  // text offset of a line start -> line number
  while (at < text.out.size()) {
    size_t cr = text.out.find("\r\n", at);
    if (cr == std::string::npos) cr = text.out.size();
    lineAt[long(at)] = m.rawLines.size();
    m.rawLines.push_back(text.out.substr(at, cr - at));
    m.lines.push_back(shown(m.rawLines.back()));
    at = cr + 2;
  }
  size_t p = 0;
  while ((p = info.out.find("\nindex: ", p)) != std::string::npos) {
    p += 8;
    size_t tab = info.out.find('\t', p), end = info.out.find('\n', p);
    m.index.push_back({std::stol(info.out.substr(p, tab - p)), info.out.substr(tab + 1, end - tab - 1)});
  }
  // Index targets must be line starts.
  for (auto& e : m.index)
    if (e.first >= 0 && !lineAt.count(e.first)) return m;
  m.ok = true;
  return m;
}

TEST(Manual, EveryLineFitsTheScreenWithoutShifting) {
  const Manual& m = manual();
  ASSERT_TRUE(m.ok);
  ASSERT_GT(m.lines.size(), 300u);
  for (size_t i = 0; i < m.lines.size(); i++) {
    // Cells: code page 437 bytes, one each.
    EXPECT_LE(m.lines[i].size(), 80u) << "line " << i + 1 << ": " << m.lines[i];
  }
}

// Every numbered line of the contents has an index entry of the same number, and every
// entry leads to a heading line that starts with that number.
TEST(Manual, ContentsIndexAndHeadingsAgree) {
  const Manual& m = manual();
  ASSERT_TRUE(m.ok);
  std::map<std::string, long> byNumber;
  for (auto& e : m.index) {
    size_t sp = e.second.find(' ');
    std::string num = e.second.substr(0, sp);
    if (e.first < 0 || num.empty() || !isdigit(static_cast<unsigned char>(num[0]))) continue;
    byNumber[num] = e.first;
  }
  // The contents: from the line "CONTENTS" to the first chapter heading.
  size_t i = 0;
  while (i < m.lines.size() && m.lines[i] != "CONTENTS") i++;
  ASSERT_LT(i, m.lines.size());
  int listed = 0;
  for (i++; i < m.lines.size() && m.lines[i].rfind("1  WHAT", 0) != 0; i++) {
    std::string l = m.lines[i];
    size_t s = l.find_first_not_of(' ');
    if (s == std::string::npos || !isdigit(static_cast<unsigned char>(l[s]))) continue;
    std::string num = l.substr(s, l.find(' ', s) - s);
    EXPECT_TRUE(byNumber.count(num)) << "contents line without index entry: " << l;
    listed++;
  }
  EXPECT_EQ(size_t(listed), byNumber.size());
  // Each target is its heading.
  std::vector<long> starts;
  long off = 0;
  for (auto& r : m.rawLines) {
    starts.push_back(off);
    off += long(r.size()) + 2;
  }
  for (auto& [num, target] : byNumber) {
    size_t line = 0;
    while (line < starts.size() && starts[line] != target) line++;
    ASSERT_LT(line, starts.size());
    EXPECT_EQ(m.lines[line].rfind(num + "  ", 0), 0u) << num << " leads to: " << m.lines[line];
  }
}

// What a user can meet is in the manual, word for word.
TEST(Manual, NamesEveryMessageAUserCanMeet) {
  const Manual& m = manual();
  ASSERT_TRUE(m.ok);
  std::string all;
  for (auto& l : m.lines) all += l + "\n";
  const char* messages[] = {
      // VRN
      "Usage: VRN <command> <infile> [<outfile>]", "Unknown option:",
      "Infile and outfile must have different names !", "does not exist !", "already exist !",
      "is not Varkelon archive.", "Archive header corrupted !", "Archive size is",
      "Remove additional data (Y/N) ?", "Do you want to continue (Y/N) ?", "No password given !",
      "Passwords do not match !", "Program aborted !", "CRC error ! Incorrect password !",
      "CRC error ! Archive corrupted !", "EXE file modified !", "Creating archive", "Processing archive",
      "Encrypting:", "Decrypting:", "Done.", "Cannot open file", "Cannot create file", "Read error on file",
      "Write error on file", "Cannot remove additional data from", "is not a regular file !",
      "is too large: an archive holds at most", "Archive holds no usable file name !",
      // VRN_DOC
      "Document not found !", "Language data corrupted !",
      "VRN_DOC.EXE shows its document full-screen and needs a terminal.", "VRN_DOC.EXE needs a terminal of at least",
      // VRN_AUTH
      "Varkelon 1.4 Integrity Checker", "File unmodified.", "File modified !", "File not found !",
      "Not enough conventional memory to allocate buffer.",
  };
  for (const char* msg : messages) EXPECT_NE(all.find(msg), std::string::npos) << msg;
}

}  // namespace
