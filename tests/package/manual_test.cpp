// The manual as it ships inside build/dist/VRN_DOC.EXE, read back with vrn-pkg dump:
// it fits the screen, its index leads to its headings, and it names what users meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/version.h"
#include "tests/support/process.h"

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

// The runs of printable ASCII in a program file: where its fixed texts and formats live.
std::vector<std::string> programStrings(const std::string& path) {
  std::vector<uint8_t> bytes = readBytes(path);
  std::vector<std::string> out;
  std::string run;
  for (uint8_t b : bytes) {
    if (b >= 0x20 && b < 0x7F) {
      run.push_back(char(b));
      continue;
    }
    if (run.size() >= 4) out.push_back(run);
    run.clear();
  }
  if (run.size() >= 4) out.push_back(run);
  return out;
}

// Does text match fmt from fi on? A printf conversion in fmt stands for a value: one or
// more characters of text, no spaces. Text may end anywhere in fmt, but most of it must
// be fmt's own characters, so that a bare "%s" matches nothing.
bool matchesFormat(const std::string& fmt, size_t fi, const std::string& text, size_t ti, size_t own) {
  for (;;) {
    if (ti == text.size()) return own * 2 >= text.size();
    if (fi == fmt.size()) return false;
    if (fmt[fi] == '%' && fi + 1 < fmt.size() && fmt[fi + 1] != '%') {
      size_t end = fi + 1;
      while (end < fmt.size() && strchr("-+ #0123456789.lhz", fmt[end])) end++;
      if (end == fmt.size()) return false;
      for (size_t take = 1; ti + take <= text.size() && text[ti + take - 1] != ' '; take++)
        if (matchesFormat(fmt, end + 1, text, ti + take, own)) return true;
      return false;
    }
    size_t step = fmt[fi] == '%' ? 2 : 1;  // "%%" is one '%'
    if (text[ti] != fmt[fi]) return false;
    fi += step;
    ti++;
    own++;
  }
}

// Is text one of the program's own texts, or a piece of one, with any values filled in?
bool programSays(const std::vector<std::string>& strings, const std::string& text) {
  for (const std::string& s : strings)
    for (size_t fi = 0; fi < s.size(); fi++)
      if (s[fi] != '%' && (fi == 0 || s[fi - 1] != '%') && matchesFormat(s, fi, text, 0, 0)) return true;
  return false;
}

std::string upper(std::string s) {
  for (char& c : s) c = char(toupper(static_cast<unsigned char>(c)));
  return s;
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
  std::map<std::string, std::string> titleOf;
  for (auto& e : m.index) {
    size_t sp = e.second.find(' ');
    std::string num = e.second.substr(0, sp);
    if (e.first < 0 || num.empty() || !isdigit(static_cast<unsigned char>(num[0]))) continue;
    byNumber[num] = e.first;
    titleOf[num] = e.second;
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
    if (byNumber.count(num)) {
      EXPECT_EQ(upper(l.substr(s)), upper(titleOf[num])) << "index entry of " << l;
    }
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
    EXPECT_EQ(upper(m.lines[line]), upper(titleOf[num])) << "index entry " << titleOf[num];
  }
}

// What a user can meet is in the manual, word for word, and each of these is a text of
// the program that prints it, so a changed message cannot leave the manual behind.
TEST(Manual, NamesEveryMessageAUserCanMeet) {
  const Manual& m = manual();
  ASSERT_TRUE(m.ok);
  std::string all;
  for (auto& l : m.lines) all += l + "\n";
  struct Program {
    const char* file;
    std::vector<const char*> messages;
  };
  const Program programs[] = {
      {"VRN.EXE",
       {"Usage: VRN <command> <infile> [<outfile>]",
        "Unknown option:",
        "Infile and outfile must have different names !",
        "does not exist !",
        "already exist !",
        "is not Varkelon archive.",
        "Archive header corrupted !",
        "Archive size is",
        "Remove additional data (Y/N) ?",
        "Do you want to continue (Y/N) ?",
        "No password given !",
        "Passwords do not match !",
        "Program aborted !",
        "CRC error ! Incorrect password !",
        "CRC error ! Archive corrupted !",
        "EXE file modified !",
        "Creating archive",
        "Processing archive",
        "Encrypting:",
        "Decrypting:",
        "Done.",
        "Cannot open file",
        "Cannot create file",
        "Read error on file",
        "Write error on file",
        "Cannot remove additional data from",
        "is not a regular file !",
        "is too large: an archive holds at most",
        "Archive holds no usable file name !",
        "is negative !",
        "file changed while it was read"}},
      {"vrn_doc.bare", {"EXE file modified !", "Document not found !", "Language data corrupted !"}},
      {"VRN_AUTH.EXE",
       {"Varkelon " VRN_VERSION_TEXT " Integrity Checker", "File unmodified.", "File modified !", "File not found !",
        "Not enough conventional memory to allocate buffer."}},
  };
  for (const Program& p : programs) {
    std::vector<std::string> strings = programStrings(kDist + "/" + p.file);
    ASSERT_FALSE(strings.empty()) << p.file;
    for (const char* msg : p.messages) {
      EXPECT_NE(all.find(msg), std::string::npos) << "not in the manual: " << msg;
      EXPECT_TRUE(programSays(strings, msg)) << p.file << " no longer says: " << msg;
    }
  }
}

// The quotes of a section: each line that starts in a colour holds one, and a quote
// that does not end a sentence goes on in the next line's.
std::vector<std::string> sectionQuotes(const Manual& m, const std::string& heading) {
  std::vector<std::string> quotes;
  size_t i = 0;
  while (i < m.lines.size() && m.lines[i] != heading) i++;
  bool open = false;
  for (i++; i < m.lines.size(); i++) {
    const std::string& raw = m.rawLines[i];
    if (!m.lines[i].empty() && isdigit(static_cast<unsigned char>(m.lines[i][0]))) break;  // next heading
    if (raw.size() < 4 || raw[0] != '#' || static_cast<unsigned char>(raw[1]) != 0xFF) {
      open = false;
      continue;
    }
    size_t end = raw.find("#\xFF", 4);  // the next colour change ends the quote
    std::string q = shown(raw.substr(0, end == std::string::npos ? raw.size() : end));
    if (open) quotes.back() += " " + q;
    else quotes.push_back(q);
    open = !q.empty() && q.back() != '.' && q.back() != '!';
  }
  return quotes;
}

// What the viewer prints when it cannot open its screen, as the program itself says it.
std::string viewerRefusal(const RunResult& r) {
  std::string clean;
  for (size_t i = 0; i < r.out.size(); i++) {
    if (r.out[i] == '\x1b') {
      size_t j = i + 1;
      if (j < r.out.size() && r.out[j] == '[') j++;
      while (j < r.out.size() && !isalpha(static_cast<unsigned char>(r.out[j]))) j++;
      i = j;
    } else if (r.out[i] != '\r') {
      clean.push_back(r.out[i]);
    }
  }
  size_t end = clean.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  size_t start = clean.rfind('\n', end);
  return clean.substr(start == std::string::npos ? 0 : start + 1,
                      end + 1 - (start == std::string::npos ? 0 : start + 1));
}

// Each message the manual gives for the viewer is one the viewer has, and each way the
// viewer refuses a terminal is in the manual as the viewer prints it.
TEST(Manual, QuotesTheViewersMessagesAsItPrintsThem) {
  const Manual& m = manual();
  ASSERT_TRUE(m.ok);
  std::vector<std::string> quotes = sectionQuotes(m, "6.3  Messages of the viewer");
  ASSERT_GE(quotes.size(), 3u);

  const std::string viewer = kDist + "/VRN_DOC.EXE";
  RunResult dumb = runInTerminal(kDist, viewer, "", 80, 25, "dumb");
  struct Refusal {
    const char* how;
    const RunResult* run;
    std::string message;
  };
  Refusal refusals[] = {
      {"TERM=dumb", &dumb, viewerRefusal(dumb)},
  };
  std::vector<std::string> printed;
  for (const Refusal& r : refusals) {
    EXPECT_EQ(r.run->status, 1) << r.how << ": " << r.run->out;
    ASSERT_FALSE(r.message.empty()) << r.how;
    EXPECT_NE(std::find(quotes.begin(), quotes.end(), r.message), quotes.end())
        << r.how << ": the manual does not quote \"" << r.message << "\"";
    printed.push_back(r.message);
  }

  std::vector<std::string> strings = programStrings(kDist + "/vrn_doc.bare");
  for (const std::string& viewerStrings : programStrings(viewer)) strings.push_back(viewerStrings);
  for (const std::string& q : quotes) {
    bool known = std::find(printed.begin(), printed.end(), q) != printed.end() || programSays(strings, q);
    EXPECT_TRUE(known) << "the viewer has no message \"" << q << "\"";
  }
}

// The manual is printable: through a pipe the viewer writes its text, byte for byte as
// vrn-pkg dump --text --utf8 gives it, and ends with status 0.
TEST(Manual, ReadsThroughAPipeAsTheDumpGivesIt) {
  const std::string viewer = kDist + "/VRN_DOC.EXE";
  RunResult piped = runIn(kDist, {viewer});
  RunResult dumped = runIn(kDist, {kDist + "/vrn-pkg", "dump", "--text", "--utf8", viewer});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err, "");
  EXPECT_GT(piped.out.size(), 10000u);
  EXPECT_EQ(piped.out, dumped.out);
}

}  // namespace
