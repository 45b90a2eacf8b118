// The README's worked example, taken from the README itself and run as written: its
// commands in one shell, from a stand-in for a fresh clone, in a home of its own. Each
// command's output must read as the README shows it, "..." standing for lines left out
// and dates and times for any.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

struct Step {
  std::string command;
  std::vector<std::string> shown;  // the lines the README shows after it
};

// The indented block after "A worked example", its 4 blanks taken off.
std::vector<Step> exampleSteps(const std::string& readme) {
  std::vector<Step> steps;
  std::istringstream in(readme);
  std::string line;
  bool seen = false, inBlock = false;
  while (std::getline(in, line)) {
    if (!seen) {
      seen = line.rfind("A worked example", 0) == 0;
      continue;
    }
    if (!inBlock) {
      if (line.rfind("    $ ", 0) != 0) continue;
      inBlock = true;
    }
    if (!line.empty() && line.rfind("    ", 0) != 0) break;
    std::string text = line.empty() ? line : line.substr(4);
    if (text.rfind("$ ", 0) == 0) steps.push_back({text.substr(2), {}});
    else steps.back().shown.push_back(text);
  }
  return steps;
}

std::vector<std::string> screenLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  // A carriage return starts the line over, as on the terminal.
  while (std::getline(in, line)) lines.push_back(line.substr(line.find_last_of('\r') + 1));
  return lines;
}

std::string masked(const std::string& line) {
  static const std::regex date("[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}"), time("[0-9]{2}:[0-9]{2}:[0-9]{2}");
  return std::regex_replace(std::regex_replace(line, date, "DD.MM.YYYY"), time, "hh:mm:ss");
}

void trimBlankEnds(std::vector<std::string>* lines) {
  while (!lines->empty() && lines->back().empty()) lines->pop_back();
}

bool matches(const std::vector<std::string>& shown, size_t i, const std::vector<std::string>& got, size_t j) {
  if (i == shown.size()) return j == got.size();
  if (shown[i] == "...") {
    for (size_t k = j; k <= got.size(); k++)
      if (matches(shown, i + 1, got, k)) return true;
    return false;
  }
  return j < got.size() && masked(shown[i]) == masked(got[j]) && matches(shown, i + 1, got, j + 1);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(ReadmeExample, RunsAsWritten) {
  std::vector<Step> steps = exampleSteps(readFile(std::string(VRN_SOURCE_DIR) + "/README.md"));
  ASSERT_GE(steps.size(), 4u) << "no worked example in the README";

  TempDir scratch;
  std::string clone = scratch / "clone", home = scratch / "home";
  ASSERT_EQ(mkdir(clone.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(symlink(VRN_BUILD_DIR, (clone + "/build").c_str()), 0);
  std::vector<std::string> distBefore = listDir(std::string(VRN_BUILD_DIR) + "/dist");

  // Each password prompt the README shows gets a password of as many characters as it
  // shows marks.
  std::string script = "cd '" + clone + "'\n";
  for (size_t k = 0; k < steps.size(); k++) {
    std::string keys;
    for (const std::string& l : steps[k].shown) {
      size_t at = l.find("password: ");
      if (at == std::string::npos) continue;
      size_t marks = 0;
      for (size_t p = l.find("\u25A0"); p != std::string::npos; p = l.find("\u25A0", p + 1)) marks++;
      keys += std::string("tigerstripes").substr(0, marks) + "\n";
    }
    std::string keyFile = scratch / ("keys" + std::to_string(k));
    writeFile(keyFile, keys);
    script += "echo '@@step@@'\n{ " + steps[k].command + "\n} <'" + keyFile + "' 2>&1\n";
  }
  writeFile(scratch / "example.sh", script);
  RunResult r =
      runIn(clone, {"/usr/bin/env", "HOME=" + home, "LC_ALL=C.UTF-8", "/bin/bash", scratch / "example.sh"}, true);
  ASSERT_EQ(r.status, 0) << r.out;

  std::vector<std::string> parts;
  for (size_t at = r.out.find("@@step@@\n"); at != std::string::npos;) {
    size_t next = r.out.find("@@step@@\n", at + 9);
    parts.push_back(r.out.substr(at + 9, next == std::string::npos ? std::string::npos : next - at - 9));
    at = next;
  }
  ASSERT_EQ(parts.size(), steps.size()) << r.out;
  for (size_t k = 0; k < steps.size(); k++) {
    std::vector<std::string> shown = steps[k].shown, got = screenLines(parts[k]);
    trimBlankEnds(&shown);
    trimBlankEnds(&got);
    EXPECT_TRUE(matches(shown, 0, got, 0)) << "$ " << steps[k].command << "\nthe README shows:\n"
                                           << joined(shown) << "the program wrote:\n"
                                           << joined(got);
  }
  // The user's files stay out of the build folder.
  EXPECT_EQ(listDir(std::string(VRN_BUILD_DIR) + "/dist"), distBefore);
}

}  // namespace
