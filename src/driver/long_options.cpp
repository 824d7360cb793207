#include "driver/long_options.h"

#include <algorithm>

namespace korvelin {

namespace {

constexpr LongOption kLongOptions[] = {
    {"--json", &OptionSet::json,
     "with /L or /,: one JSON object per member on standard output, text on standard error"},
    {"--utf8", &OptionSet::utf8,
     "text in UTF-8 with LF line ends; no bells, no screen clearing, no tone"},
    {"--keep-going", &OptionSet::keep_going,
     "name an archive that cannot be taken and go on; status 1 if any was passed over"},
};

}  // namespace

const LongOption* find_long_option(std::string_view word) {
  const auto found = std::find_if(std::begin(kLongOptions), std::end(kLongOptions),
                                  [word](const LongOption& o) { return o.word == word; });
  return found == std::end(kLongOptions) ? nullptr : found;
}

void read_long_options(std::span<const std::string> parameters, OptionSet& options) {
  for (const std::string& word : parameters) {
    if (const LongOption* option = find_long_option(word)) options.*option->flag = true;
  }
}

std::string long_options_help() {
  std::string help = "\nLong options, anywhere among the parameters:\n";
  for (const LongOption& option : kLongOptions) {
    std::string word(option.word);
    word.resize(std::max<size_t>(word.size() + 2, 15), ' ');
    help += "  " + word + std::string(option.help) + "\n";
  }
  return help;
}

}  // namespace korvelin
