#include "driver/long_options.h"

#include <algorithm>
#include <string>

#include "driver/command_line_text.h"
#include "driver/show_usage.h"
#include "support/run_end.h"

namespace korvelin {

namespace {

void show_help(Host& host) {
  show_usage(host, kStatusNormal);
}

// A Linux line for scripts and package tools: UTF-8 and a line feed alone. A terminal is sent
// the text of the DOS view, where a line feed alone shows as its glyph: there it goes as the
// line end that the terminal shows for a line feed.
void show_version(Host& host) {
  host.out.write(host.console.out_is_terminal() ? "korvelin 1.0\r\n" : "korvelin 1.0\n");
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
    show_usage_for(host, command_line_text(word) +
                             " is not an option; DOS options are letters such as /DD (see --help)");
  }
  if (found->sets != nullptr) options.*found->sets = true;
  if (found->acts != nullptr) found->acts(host);
}

}  // namespace korvelin
