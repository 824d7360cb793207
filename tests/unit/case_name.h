#pragma once
// Names for the cases of a parameterised suite, made from each case's `what` text, so that a
// case keeps the same readable name in every build and `ctest -R` can pick it out:
//
//   INSTANTIATE_TEST_SUITE_P(Table, Suite, testing::ValuesIn(cases()), fixture::CaseName{});
//
// "marker and 27 bytes under /T" becomes MarkerAnd27BytesUnderT.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace korvelin::fixture {

/// `what` as an identifier: each run of letters and digits, its first letter in upper case.
inline std::string case_name(std::string_view what) {
  std::string name;
  bool word_start = true;
  for (const char c : what) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit) {
      word_start = true;
      continue;
    }
    name += word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    word_start = false;
  }
  return name;
}

/// The name generator for a suite whose parameters have a `what` text.
struct CaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return case_name(info.param.what);
  }
};

}  // namespace korvelin::fixture
