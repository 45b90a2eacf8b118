// A program's own name, as VRN and VRN_AUTH test it before they take it again.
#include <gtest/gtest.h>

#include "platform/own_program.h"

namespace {

TEST(OwnName, LastComponentAsideFromCase) {
  struct Case {
    const char* program;
    bool own;
  } cases[] = {
      {"/opt/pkg/VRN_AUTH.EXE", true},
      {"/opt/pkg/vrn_auth.exe", true},
      {"VRN_AUTH.EXE", true},
      {"/opt/pkg/CHECK.EXE", false},
      {"/Opt/Mixed Case/check", false},
      {"/opt/pkg/VRN_AUTH_COPY.EXE", false},
      {"/opt/pkg/VRN_AUTH.EXE.old", false},
      {"/VRN_AUTH", false},
      {"/opt/VRN_AUTH.EXE/other", false},  // a folder of that name is not the file's
  };
  for (const Case& c : cases) EXPECT_EQ(hasOwnName(c.program, "VRN_AUTH.EXE"), c.own) << c.program;
  EXPECT_TRUE(hasOwnName("/usr/lib/varkelon/vrn.exe", "VRN.EXE"));
  EXPECT_FALSE(hasOwnName("/usr/lib/varkelon/vrn.exe~", "VRN.EXE"));
}

}  // namespace
