// The key table: which keys have a row, and which header flags switch a row off.
#include "viewer/key_table.h"

#include <gtest/gtest.h>

#include <ostream>

#include "format/doc_format.h"
#include "platform/keys.h"
#include "tests/support/case_name.h"

namespace {

using vrn_test::PrintTo;

// Each case pairs a key code and a header flag byte with whether findKeyBinding must return a row.
// The one test body compares null with non-null, so which command the row holds is not checked
// here.
struct BindingCase {
  const char* name;
  uint16_t key;
  // Bits combine with OR: 0 sets no flag, 0xFF sets all eight.
  uint8_t flags;
  bool bound;
};

class Bindings : public ::testing::TestWithParam<BindingCase> {};

TEST_P(Bindings, ApplyUnderTheirCondition) {
  const BindingCase& c = GetParam();
  // Testing against nullptr first gives a bool, so one assertion serves both present and absent
  // rows.
  EXPECT_EQ(findKeyBinding(c.key, c.flags) != nullptr, c.bound);
}

// The two flags work in opposite directions: Alt+P and Ctrl+P need DOC_PRINT set, while M needs
// DOC_FONT clear. In 0x1E73 the low byte 0x73 is 's', so only the high byte can make the lookup
// fail.
INSTANTIATE_TEST_SUITE_P(
    Table, Bindings,
    ::testing::Values(BindingCase{"AltPWithPrint", KEY_ALT_P, DOC_PRINT, true},
                      BindingCase{"AltPWithoutPrint", KEY_ALT_P, DOC_FONT, false},
                      BindingCase{"CtrlPWithPrint", KEY_CTRL_P, DOC_PRINT | DOC_FONT, true},
                      BindingCase{"CtrlPWithoutPrint", KEY_CTRL_P, 0, false},
                      BindingCase{"LowerMWithoutFont", keyOf('m'), DOC_PRINT, true},
                      BindingCase{"UpperMWithFont", keyOf('M'), DOC_FONT, false},
                      BindingCase{"SearchUnderAnyFlags", keyOf('S'), 0xFF, true},
                      BindingCase{"ContinueLower", keyOf('c'), 0, true}, BindingCase{"IndexUpper", keyOf('I'), 0, true},
                      BindingCase{"JumpLower", keyOf('j'), 0, true}, BindingCase{"HelpF1", KEY_F1, 0, true},
                      BindingCase{"EscWithFont", KEY_ESC, DOC_FONT, true},
                      BindingCase{"EnterHasNoRow", KEY_ENTER, 0, false},
                      BindingCase{"LetterXHasNoRow", keyOf('x'), 0xFF, false},
                      // The letter's scan code belongs to the key: 's' with another scan code is no S.
                      BindingCase{"WrongScanCode", uint16_t(0x1E73), 0, false}),
    CaseName());

}  // namespace
