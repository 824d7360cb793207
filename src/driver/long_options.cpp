#include "driver/long_options.h"

#include <algorithm>
#include <string>

#include "driver/show_usage.h"
#include "support/output_form.h"
#include "support/run_end.h"

namespace korvelin {

namespace {

constexpr std::string_view kVersionLine = "korvelin 1.0\n";

// What a Linux shell does to a DOS command line, and how to give one through it.
constexpr std::string_view kShellTips =
    "\n"
    "Drives: KORVELIN_DRIVE_C=/srv/arcs korvelin 'C:\\*.ARC' /L\n"
    "Backslashes: put DOS paths in single quotes, as 'C:\\ARCS\\*.ARC'\n"
    "Options: give each singly with its own slash, as /DD/T (/DDT is /DD alone)\n";

// The usage screen, then the long options and the shell's ways: a short section for a Linux
// prompt.
void show_help(Host& host) {
  show_usage(host, kStatusNormal, long_options_help() + std::string(kShellTips));
}

// A Linux line for scripts and package tools: UTF-8 and a line feed alone, as it is, also on a
// terminal (which shows the line feed as a line end) and under --utf8.
void show_version(Host& host) {
  host.out.write_data(std::string(kVersionLine));
  throw RunEnded{kStatusNormal};
}

// A new long option is one more row.
constexpr LongOption kLongOptions[] = {
    {"--help", nullptr, show_help, "this screen"},
    {"--version", nullptr, show_version, "the version, one line"},
    {"--keep-going", &OptionSet::keep_going, nullptr,
     "an archive that cannot be taken is named and passed over; status 1"},
    {"--summary", &OptionSet::summary, nullptr,
     "at the end, one line on standard error with what the run did"},
    {"--progress", &OptionSet::progress, nullptr,
     "show how far the run is on standard error at once, also off a terminal"},
    {"--no-progress", &OptionSet::no_progress, nullptr,
     "never show how far the run is (on a terminal it shows after a second)"},
};

// The words of the output forms are long options too: the form was chosen from them before the
// command line was read, so they set nothing here.
constexpr LongOption kFormOption{};

const LongOption* find_long_option(std::string_view word) {
  const auto found = std::find_if(std::begin(kLongOptions), std::end(kLongOptions),
                                  [word](const LongOption& o) { return o.word == word; });
  if (found != std::end(kLongOptions)) return found;
  for (const OutputForm& form : output_forms()) {
    if (!form.option.empty() && form.option == word) return &kFormOption;
  }
  return nullptr;
}

}  // namespace

bool is_long_option_word(std::string_view word) {
  return word.size() > 2 && word.starts_with("--");
}

void apply_long_option(Host& host, OptionSet& options, std::string_view word) {
  const LongOption* found = find_long_option(word);
  // Read as DOS letters, --dd would be /D and --di /D and /I: a word meant for another program
  // would delete or write files.
  if (found == nullptr) {
    show_usage_for(host, std::string(word) +
                             " is not an option; DOS options are letters such as /DD (see --help)");
  }
  if (found->sets != nullptr) options.*found->sets = true;
  if (found->acts != nullptr) found->acts(host);
}

bool asks_for_version(std::span<const std::string> parameters) {
  return std::find(parameters.begin(), parameters.end(), "--version") != parameters.end();
}

std::string long_options_help() {
  std::string help = "\nLong options, anywhere among the parameters:\n";
  const auto add = [&help](std::string_view option, std::string_view text) {
    std::string word(option);
    word.resize(std::max<size_t>(word.size() + 2, 15), ' ');
    help += "  " + word + std::string(text) + "\n";
  };
  // Those that act at once, the forms, then those that set a flag.
  for (const LongOption& option : kLongOptions) {
    if (option.acts != nullptr) add(option.word, option.help);
  }
  for (const OutputForm& form : output_forms()) {
    if (!form.option.empty()) add(form.option, form.help);
  }
  for (const LongOption& option : kLongOptions) {
    if (option.acts == nullptr) add(option.word, option.help);
  }
  return help;
}

}  // namespace korvelin
