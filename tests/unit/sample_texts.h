#pragma once
// The texts of two members of samples/SAMPLE.ARC (see samples/make_sample.sh), whose check words
// Debian's arc wrote into its headers: README.TXT (crunched, method 8) and TABLE.CSV.

#include <string>

namespace korvelin::testing {

/// README.TXT: 2,791 bytes, check word DC56, stored in 687 bytes (header included).
inline std::string sample_readme_text() {
  std::string text;
  for (int line = 1; line <= 40; ++line) {
    text += "Line " + std::to_string(line) +
            " of a text that says the same thing again and again and again.\n";
  }
  return text;
}

/// TABLE.CSV: 3,169 bytes, check word 6D5C.
inline std::string sample_table_text() {
  std::string text;
  for (long i = 1; i <= 200; ++i) {
    text +=
        std::to_string(i) + "," + std::to_string(i * i) + "," + std::to_string(i * i * i) + "\n";
  }
  return text;
}

}  // namespace korvelin::testing
