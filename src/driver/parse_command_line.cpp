#include "driver/parse_command_line.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "driver/command_line_slips.h"
#include "driver/command_line_text.h"
#include "driver/jobs.h"
#include "driver/long_options.h"
#include "driver/show_usage.h"
#include "host/cp437.h"
#include "host/dos_path.h"
#include "support/fixed_text.h"
#include "support/messages.h"
#include "support/notes.h"
#include "support/run_end.h"

namespace korvelin {

namespace {

constexpr size_t kBaseNameLimit = 8;   // the name before the dot
constexpr size_t kExtensionLimit = 4;  // the dot and three characters

// The flags that one option letter sets and clears. D and P read more characters afterwards.
struct FlagLetter {
  char letter;
  bool OptionSet::*set;
  bool OptionSet::*also_set;
  bool OptionSet::*cleared;
};

constexpr FlagLetter kFlagLetters[] = {
    {'A', &OptionSet::trim, nullptr, nullptr},
    {'C', &OptionSet::option_c, nullptr, nullptr},
    {'D', &OptionSet::delete_from_directory, nullptr, nullptr},
    {'F', &OptionSet::force, nullptr, nullptr},
    {'I', &OptionSet::individual, nullptr, &OptionSet::partition},
    {'L', &OptionSet::list, nullptr, nullptr},
    {'P', &OptionSet::partition, nullptr, &OptionSet::individual},
    {'S', &OptionSet::subdirectories, nullptr, nullptr},
    {'T', &OptionSet::test, nullptr, nullptr},
    {'V', &OptionSet::verify, nullptr, nullptr},
    {',', &OptionSet::list, &OptionSet::comma_list, nullptr},
};

const FlagLetter* find_flag_letter(char letter) {
  const auto found = std::find_if(std::begin(kFlagLetters), std::end(kFlagLetters),
                                  [letter](const FlagLetter& f) { return f.letter == letter; });
  return found == std::end(kFlagLetters) ? nullptr : found;
}

void apply_flags(OptionSet& options, const FlagLetter& flag) {
  options.*flag.set = true;
  if (flag.also_set != nullptr) options.*flag.also_set = true;
  if (flag.cleared != nullptr) options.*flag.cleared = false;
}

// A shell word is one parameter. A DOS parameter never holds a blank, and a word with one would
// have been split there, naming places nobody named: it ends the run before anything is looked
// at. An empty word is one that DOS never saw.
std::vector<std::string_view> command_words(Host& host, std::span<const std::string> parameters) {
  std::vector<std::string_view> words;
  for (const std::string& parameter : parameters) {
    if (parameter.empty()) continue;
    if (std::any_of(parameter.begin(), parameter.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= ' '; })) {
      fatal_error(host,
                  "Error -- a parameter holds a blank: " +
                      std::string(cut(command_line_text(parameter), kPathLimit)),
                  kStatusNotUnderstood);
    }
    words.emplace_back(parameter);
  }
  return words;
}

int digit_value(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An optional sign, then decimal digits or "$" and hexadecimal digits, all of `text`, in range.
std::optional<int32_t> read_number(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  const int base = !text.empty() && text[0] == '$' ? 16 : 10;
  if (base == 16) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    const int digit = digit_value(c, base);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

// After D: a following A makes it DA, a following D is taken along. Returns the characters used.
size_t read_delete_kind(OptionSet& options, std::string_view after) {
  if (after.empty() || (after[0] != 'A' && after[0] != 'D')) return 0;
  if (after[0] == 'A') {
    options.delete_from_archive = true;
    options.delete_from_directory = false;
  }
  return 1;
}

// After P: the size in kilobytes, up to the next "/". Returns the characters used.
size_t read_partition_size(Host& host, OptionSet& options, std::string_view after) {
  if (after.empty() || after[0] == '/') return 0;
  const std::string_view size_text = after.substr(0, after.find('/'));
  const std::optional<int32_t> kilobytes = read_number(size_text);
  // Worked out exactly: a size that does not fit would wrap around to one that is small or
  // negative, the opposite of what was asked. A small one that fits, down to the negative ones,
  // is raised by the partition plan.
  const int64_t size = kilobytes ? int64_t{*kilobytes} * 1024 - 2 : 0;
  if (!kilobytes || size < INT32_MIN || size > INT32_MAX) {
    fatal_error(host, "Error -- Input maximum size invalid");
  }
  options.partition_size = static_cast<int32_t>(size);
  return size_text.size();
}

bool is_separator(char c) {
  return c == '/' || c == '-';
}

// Acts on the option letter in front of `rest` and returns how many characters after the letter
// it used; the caller drops those, the letter and one separator. `shown` is the letter as typed,
// after the word's "/" or "-", for the note on a letter that is no option.
size_t apply_option(Host& host, OptionSet& options, std::string_view rest, std::string_view shown) {
  const char letter = rest[0];
  if (is_separator(letter)) return 0;
  const FlagLetter* flag = find_flag_letter(letter);
  if (letter == '?' || letter == 'H') show_usage(host, kStatusNormal);
  if (flag == nullptr) {
    show_usage_for(host, typed_text_shown(shown) + " is not an option (see --help)");
  }
  apply_flags(options, *flag);
  if (letter == 'D') return read_delete_kind(options, rest.substr(1));
  if (letter == 'P') return read_partition_size(host, options, rest.substr(1));
  return 0;
}

// How many characters of `text` from `at` on make one option when each is given singly: D with a
// following A or D, P with its size up to the next "/", any other letter alone.
size_t option_length(std::string_view text, size_t at) {
  if (text[at] == 'D' && at + 1 < text.size() && (text[at + 1] == 'A' || text[at + 1] == 'D')) {
    return 2;
  }
  if (text[at] == 'P') return std::min(text.find('/', at), text.size()) - at;
  return 1;
}

// The options as one word, each after the word's own "/" or "-".
std::string joined_options(std::string_view typed, const std::vector<std::string_view>& options) {
  std::string joined;
  for (const std::string_view option : options) {
    joined += typed[0];
    joined += option;
  }
  return joined;
}

// "S", "S and T", "S, T and V".
std::string letters_text(std::string_view letters) {
  std::string text;
  for (size_t i = 0; i < letters.size(); ++i) {
    if (i > 0) text += i + 1 == letters.size() ? " and " : ", ";
    text += typed_text_shown(letters.substr(i, 1));
  }
  return text;
}

// The line for an option word whose reading took letters for separators: /DDT reads as /DD,
// and its T is acted on by nobody.
std::string passed_over_line(std::string_view typed, std::string_view text,
                             const std::vector<std::string_view>& read, std::string_view passed) {
  std::vector<std::string_view> singly;
  for (size_t at = 1; at < text.size();) {
    if (is_separator(text[at])) {
      ++at;
      continue;
    }
    const size_t length = option_length(text, at);
    singly.push_back(typed.substr(at, length));
    at += length;
  }
  const std::string read_as = read.empty() ? "no option" : joined_options(typed, read);
  return typed_text_shown(typed) + " is read as " + read_as + ", and its " + letters_text(passed) +
         (passed.size() == 1 ? " is" : " are") + " passed over; give options singly, as " +
         joined_options(typed, singly);
}

// Options are read two characters at a time, a letter and its separator: /L/S is L and S, while
// /LS is L alone. Returns the line for the letters taken as separators, empty when there are none.
std::string read_option_parameter(Host& host, OptionSet& options, std::string_view word) {
  const std::string text = upper_case_text(word);
  const std::string_view typed = word.substr(0, text.size());
  std::vector<std::string_view> read;
  std::string passed;
  for (size_t at = 1; at < text.size();) {
    const size_t kept = utf8_letter_without_byte(typed.substr(at));
    const std::string shown = typed[0] + std::string(typed.substr(at, std::max<size_t>(kept, 1)));
    const size_t used = apply_option(host, options, std::string_view(text).substr(at), shown);
    if (!is_separator(text[at])) read.push_back(typed.substr(at, used + 1));
    const size_t separator = at + used + 1;
    if (separator < text.size() && !is_separator(text[separator])) passed += typed[separator];
    at = separator + 1;
  }
  return passed.empty() ? std::string() : passed_over_line(typed, text, read, passed);
}

// A piece of an option parameter between two slashes that reads as one option: a letter, D with
// A or D, or P with a size. An empty piece reads as nothing.
bool is_option_group(std::string_view piece) {
  if (piece.size() <= 1) {
    return piece.empty() || piece[0] == '?' || piece[0] == 'H' ||
           find_flag_letter(piece[0]) != nullptr;
  }
  if (piece[0] == 'D') return piece == "DA" || piece == "DD";
  return piece[0] == 'P' && read_number(piece.substr(1)).has_value();
}

bool is_option_groups(std::string_view word) {
  const std::string text = upper_case(word);
  for (std::string_view rest = std::string_view(text).substr(1);;) {
    const size_t slash = rest.find('/');
    if (!is_option_group(rest.substr(0, slash))) return false;
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

// Read as DOS letters, a Linux path acts: /data is /DA and /A, /tmp is /T and /P. One that names
// something on the host, and that is not plainly options, ends the run with a pointer to the DOS
// path that names it.
void refuse_linux_path(Host& host, std::string_view typed) {
  if (is_option_groups(typed)) return;
  const HostPathLook look = host.fs.look_at_host_path(typed);
  if (!look.exists) return;
  const std::string such_as = look.dos_path.empty() ? "" : " such as " + note_text(look.dos_path);
  show_usage_for(host, std::string(typed) + " is a Linux path; give a DOS path" + such_as +
                           ", or map a drive (see the README)");
}

[[noreturn]] void path_too_long(Host& host, std::string_view path) {
  fatal_error(host, "Error -- path too long: " + std::string(path));
}

// The parts of a path parameter's full path. A path that DOS would have to cut names another
// place, so it ends the run instead: a parameter over `parameter_limit`, a directory over 67
// characters or a full path over 79.
SplitPath expand_path_parameter(Host& host, std::string_view word, size_t parameter_limit) {
  const std::string upper = upper_case(word);
  if (upper.size() > parameter_limit) path_too_long(host, upper);
  const std::string full = expand_path(host.fs, upper);
  SplitPath parts = split_path(full);
  if (full.size() > kPathLimit || parts.directory.size() > kDirectoryLimit) {
    path_too_long(host, full);
  }
  return parts;
}

void read_template(Host& host, OptionSet& options, std::string_view word) {
  const SplitPath parts = expand_path_parameter(host, word, kPathLimit);
  options.search_directory = parts.directory;
  std::string name(cut(parts.name, kBaseNameLimit));
  if (name.empty()) name = "*";
  options.template_ = name + std::string(cut(parts.extension, kExtensionLimit));
  if (options.template_.find('.') == std::string::npos) options.template_ += ".ARC";
}

void read_output_path(Host& host, OptionSet& options, std::string_view word,
                      CommandLineSlips& slips) {
  const SplitPath parts = expand_path_parameter(host, word, kDirectoryLimit);
  options.output_directory = parts.directory;
  options.output_prefix = cut(parts.name, kBaseNameLimit);
  options.output_given = true;
  ++slips.path_words;
  slips.path_name = parts.name + parts.extension;
}

OptionSet default_options(Host& host) {
  OptionSet options;
  options.output_directory = host.fs.current_directory(host.fs.current_drive());
  if (options.output_directory.empty() || options.output_directory.back() != '\\') {
    options.output_directory += '\\';
  }
  return options;
}

}  // namespace

std::string upper_case_text(std::string_view text) {
  return upper_case(cut(text, kPathLimit));
}

std::string template_word(std::span<const std::string> parameters) {
  for (const std::string& typed : parameters) {
    if (typed.empty() || is_long_option_word(typed)) continue;
    std::string word = command_line_text(typed);
    if (word[0] != '/' && word[0] != '-') return word;
  }
  return {};
}

OptionSet parse_command_line(Host& host, std::span<const std::string> parameters) {
  OptionSet options = default_options(host);
  const std::vector<std::string_view> words = command_words(host, parameters);
  if (words.empty()) show_usage(host, kStatusNormal);
  bool template_seen = false;
  CommandLineSlips slips;
  for (const std::string_view typed : words) {
    if (is_long_option_word(typed)) {
      apply_long_option(host, options, typed);
      continue;
    }
    if (typed[0] == '/') refuse_linux_path(host, typed);
    const std::string word = command_line_text(typed);
    if (word[0] == '/' || word[0] == '-') {
      std::string passed_over = read_option_parameter(host, options, word);
      if (!passed_over.empty()) slips.letters.push_back(std::move(passed_over));
    } else if (!template_seen) {
      read_template(host, options, word);
      template_seen = true;
      slips.template_word = word;
    } else {
      read_output_path(host, options, word, slips);
    }
  }
  if (job_uses_current_directory(options) && options.output_directory.size() > kDirectoryLimit) {
    path_too_long(host, options.output_directory);
  }
  check_command_line_slips(host, options, slips);
  return options;
}

}  // namespace korvelin
