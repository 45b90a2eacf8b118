// The terminal changes the row count while a command waits for a key (a bottom-row
// prompt, message or alert, the index menu, the help): the command ends there as after
// Esc, nothing moves or is printed, the page and bars are laid out for the new rows,
// and the next key is the key loop's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/screen.h"
#include "tests/support/case_name.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/key_table.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/screen/window_size.h"

namespace {

using vrn_test::PrintTo;

std::string readFile(const std::string& path, bool* exists) {
  std::ifstream f(path, std::ios::binary);
  *exists = bool(f);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string storedLines(int a, int b) {
  std::string s;
  for (int i = a; i <= b; i++) s.append("L").append(std::to_string(i)).append(i < b ? "\r\n" : "");
  return s;
}

void noPrinters(void) {
  for (const char* name : {"LPT1", "LPT2", "LPT3"}) setenv(name, "", 1);
  unsetenv("LPDEST");
  unsetenv("PRINTER");
  setenv("CUPS_SERVER", "127.0.0.1:1", 1);
}

struct RelayoutCase {
  const char* name;
  std::vector<uint16_t> keys;  // R marks the resize
  int32_t topLine;             // after the keys; 0: the last page's top
  bool printer;                // LPT1 is a file
  std::string printed;         // what reached it ("" when nothing did)
};

std::vector<uint16_t> join(std::initializer_list<std::vector<uint16_t>> parts) {
  std::vector<uint16_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class RelayoutWhileWaiting : public DocumentTestWithParam<RelayoutCase> {
 protected:
  void SetUp() override { noPrinters(); }
  void TearDown() override {
    keysSetFilterHook(nullptr);
    DocumentTest::TearDown();
    noPrinters();
  }
  std::vector<uint16_t> queued;
};

TEST_P(RelayoutWhileWaiting, EndsTheCommandAndLaysThePageOut) {
  const RelayoutCase& c = GetParam();
  static std::string doc = buildDocument("RELAYOUT", "{index First}" + numberedLines(300), {"--print"});
  ASSERT_FALSE(doc.empty());
  std::string out = testTempDir() + "/relayout.prn";
  unlink(out.c_str());
  if (c.printer) setenv("LPT1", out.c_str(), 1);
  ASSERT_EQ(openDocument(doc, 22), 0);
  // The terminal has grown to 25 rows; the viewer hears of it at the marker (R).
  screenSetHeadlessTerminalRows(25);
  startFittingWindow();
  keysSetFilterHook(takeKeyForWindow);
  // The loop's own steps, up to a stop mark (F12) instead of Esc, so the screen stays.
  queued = c.keys;
  queued.push_back(KEY_F12);
  keysUseQueue(queued.data(), int(queued.size()));
  drawPage();
  for (;;) {
    const uint16_t key = readBiosKey();
    // Esc, where a command took the stop mark, ends the loop too: the test fails then.
    if (key == KEY_F12 || dispatchKey(key)) break;
  }

  ASSERT_EQ(screenRows(), 25);
  ASSERT_EQ(gViewer.screenRows, 25);
  int32_t top = c.topLine ? c.topLine : gViewer.totalLines - 22;
  EXPECT_EQ(gViewer.topLine, top);
  for (int row = 2; row <= 24; row++) {
    int32_t line = top + row - 2;
    std::string want = line <= 300 ? "L" + std::to_string(line) : "";
    want.resize(12, ' ');
    EXPECT_EQ(screenRow(row, 1, 12), want) << "row " << row;
  }
  EXPECT_EQ(screenRow(25, 1, 21), "ESC - Exit, F1 - Help");
  std::string counter = "Page " + std::to_string(currentPage()) + " of " + std::to_string(pageCount());
  EXPECT_EQ(screenRow(25, 80 - int(counter.size()), 79), counter);
  EXPECT_EQ(screenRow(25, 22, 80 - int(counter.size()) - 1), std::string(58 - counter.size(), ' '));
  EXPECT_FALSE(screenCursorVisible());
  bool exists = false;
  std::string printed = readFile(out, &exists);
  EXPECT_EQ(printed, c.printed);
  EXPECT_EQ(exists, !c.printed.empty());
}

const uint16_t R = KEY_RESIZED, D = KEY_DOWN;

INSTANTIATE_TEST_SUITE_P(
    Table, RelayoutWhileWaiting,
    ::testing::Values(
        // The digits and Enter after the resize are the loop's, which ignores them.
        RelayoutCase{"JumpPrompt", join({typedKeys("j"), {R}, typedKeys("2\n")}), 1, false, ""},
        RelayoutCase{"JumpPromptThenAJumpOnTheNewRows", join({typedKeys("j2"), {R}, typedKeys("\nj2\n")}), 23, false,
                     ""},
        RelayoutCase{"SearchPrompt", join({typedKeys("sL3"), {R}, typedKeys("0\n")}), 1, false, ""},
        RelayoutCase{"NotFoundMessageThenDown", join({typedKeys("szz\n"), {R, D}}), 2, false, ""},
        // C found nothing past the hit on line 150: the view ends where Esc leaves it,
        // at the hit's page, not two lines below.
        RelayoutCase{"NotFoundAfterContinueEndsAsEsc", join({typedKeys("sL150\nc"), {R}}), 149, false, ""},
        RelayoutCase{"NotFoundAfterContinueThenC", join({typedKeys("sL150\nc"), {R}, typedKeys("c"), {D}}), 149, false,
                     ""},
        RelayoutCase{"PrinterAlertThenDown", {KEY_ALT_P, R, D}, 2, false, ""},
        RelayoutCase{"FromPagePrompt", join({{KEY_CTRL_P}, typedKeys("1"), {R}, typedKeys("\n2\ny")}), 1, true, ""},
        RelayoutCase{"ToPagePrompt", join({{KEY_CTRL_P}, typedKeys("1\n2"), {R}, typedKeys("\ny")}), 1, true, ""},
        RelayoutCase{"ReadyMessage", join({{KEY_CTRL_P}, typedKeys("1\n2\n"), {R}, typedKeys("y")}), 1, true, ""},
        // Asked again, the pages are those of 25 rows: 23 lines each.
        RelayoutCase{"RangeAskedAgainOnTheNewRows",
                     join({{KEY_CTRL_P}, typedKeys("1"), {R}, {KEY_CTRL_P}, typedKeys("1\n2\ny")}), 1, true,
                     storedLines(1, 45)},
        RelayoutCase{"IndexMenuThenDown", join({typedKeys("i"), {R, D}}), 2, false, ""},
        RelayoutCase{"HelpThenDown", {KEY_F1, R, D}, 2, false, ""},
        // The new layout moves the top up to the last page's; nothing counts it twice.
        RelayoutCase{"IndexMenuOnTheLastPage", join({{KEY_END}, typedKeys("i"), {R}}), 0, false, ""}),
    [](const ::testing::TestParamInfo<RelayoutCase>& i) { return std::string(i.param.name); });

}  // namespace
