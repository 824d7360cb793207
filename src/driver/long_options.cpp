#include "driver/long_options.h"

#include <algorithm>
#include <string>

#include "driver/show_usage.h"
#include "support/run_end.h"

namespace korvelin {

namespace {

void show_help(Host& host) {
  show_usage(host, kStatusNormal);
}

// A Linux line for scripts and package tools: UTF-8 and a line feed alone.
void show_version(Host& host) {
  host.out.write("korvelin 1.0\n");
  throw RunEnded{kStatusNormal};
}

// A new long option is one more row.
constexpr LongOption kLongOptions[] = {
    {"--help", nullptr, show_help},
    {"--version", nullptr, show_version},
};

}  // namespace

bool is_long_option_word(std::string_view word) {
  return word.size() > 2 && word.starts_with("--");
}

void apply_long_option(Host& host, OptionSet& options, std::string_view word) {
  const auto found = std::find_if(std::begin(kLongOptions), std::end(kLongOptions),
                                  [word](const LongOption& o) { return o.word == word; });
  // Read as DOS letters, --dd would be /D and --di /D and /I: a word meant for another program
  // would delete or write files.
  if (found == std::end(kLongOptions)) {
    show_usage_for(host, std::string(word) +
                             " is not an option; DOS options are letters such as /DD (see --help)");
  }
  if (found->sets != nullptr) options.*found->sets = true;
  if (found->acts != nullptr) found->acts(host);
}

}  // namespace korvelin
