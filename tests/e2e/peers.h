#pragma once
// The peer programs some end-to-end tests compare with (arc, nomarch, strace, ...), found through
// PATH. A test whose peer is missing skips and says which one; under CI=true or
// KORVELIN_REQUIRE_PEERS=1 it fails instead, so that a CI run never quietly checks less.
//
//   TEST(Suite, Name) {
//     KORVELIN_NEED_PEERS("arc", "nomarch");
//     ...
//   }

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace korvelin::e2e {

/// The full path of the program `name` in the first directory of PATH that has it, empty when
/// none has.
[[nodiscard]] std::string find_on_path(std::string_view name);

/// Why the test cannot run: "needs arc (not found through PATH)"; empty when every peer is there.
[[nodiscard]] std::string missing_peers(std::initializer_list<std::string_view> names);

/// True when a missing peer fails the run: CI=true or KORVELIN_REQUIRE_PEERS=1.
[[nodiscard]] bool peers_required();

}  // namespace korvelin::e2e

/// Skips the test (or the fixture's SetUp), or fails it when peers are required, unless every
/// named program is found through PATH.
#define KORVELIN_NEED_PEERS(...)                                                            \
  do {                                                                                      \
    if (const std::string korvelin_missing = ::korvelin::e2e::missing_peers({__VA_ARGS__}); \
        !korvelin_missing.empty()) {                                                        \
      if (::korvelin::e2e::peers_required()) FAIL() << korvelin_missing;                    \
      GTEST_SKIP() << korvelin_missing;                                                     \
    }                                                                                       \
  } while (false)
