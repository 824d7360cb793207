#pragma once
// The form in which a fatal error reaches standard output, for the tests that expect one.

#include <string>
#include <string_view>

namespace korvelin::fixture {

/// The bell, an empty line, `message` and its line end, and one more empty line.
inline std::string fatal_report(std::string_view message) {
  return "\a\r\n" + std::string(message) + "\r\n\r\n";
}

}  // namespace korvelin::fixture
