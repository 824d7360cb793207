#pragma once
// The words of the command line that begin with "--": Linux options, read by whole words.

#include <span>
#include <string>
#include <string_view>

#include "driver/option_set.h"
#include "support/host_services.h"

namespace korvelin {

/// One long option: the word as typed, and what reading it does. A row sets a flag of the option
/// set, acts at once (and may end the run there), or both.
struct LongOption {
  std::string_view word;            ///< "--help", matched exactly
  bool OptionSet::*sets = nullptr;  ///< the flag it sets, when it sets one
  void (*acts)(Host&) = nullptr;    ///< what it does as it is read, when it does something
  std::string_view help;            ///< its line in the help after the usage screen
};

/// True for a word that is read as a long option: it begins with "--" and is not "--" alone.
[[nodiscard]] bool is_long_option_word(std::string_view word);

/// Acts on the long option `word` (for which is_long_option_word holds). A word that is no long
/// option ends the run with a line on standard error and the usage screen, status 2.
void apply_long_option(Host& host, OptionSet& options, std::string_view word);

/// True when `parameters` hold "--version": its line is for scripts, and no screen is cleared
/// for it.
[[nodiscard]] bool asks_for_version(std::span<const std::string> parameters);

/// The lines that list the long options, in UTF-8 with LF line ends.
[[nodiscard]] std::string long_options_help();

}  // namespace korvelin
