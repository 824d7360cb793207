#pragma once
// The long options: words that begin with "--", each a row of one table.

#include <span>
#include <string>
#include <string_view>

#include "driver/option_set.h"

namespace korvelin {

/// One long option: its word, as typed, the flag it sets, and its line of help.
struct LongOption {
  std::string_view word;
  bool OptionSet::*flag;
  std::string_view help;
};

/// The long option that `word` is, or nullptr.
[[nodiscard]] const LongOption* find_long_option(std::string_view word);

/// Sets the flags of the long options among `parameters`; every other word is left alone.
void read_long_options(std::span<const std::string> parameters, OptionSet& options);

/// The lines that list the long options (UTF-8, LF), for the help after the usage screen.
[[nodiscard]] std::string long_options_help();

}  // namespace korvelin
