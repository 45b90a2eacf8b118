// Parameterised cases by their record's `name` field: in test names (CaseName) and in
// failure messages (PrintTo), rather than as raw bytes.
#pragma once
#include <gtest/gtest.h>

#include <ostream>
#include <string>

struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.name);
  }
};

namespace vrn_test {

// GoogleTest finds PrintTo through the case's own namespace: a test file whose cases
// stand in an unnamed namespace says `using vrn_test::PrintTo;` there.
template <class Case>
requires requires(const Case& c, std::ostream& os) { os << c.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

}  // namespace vrn_test
