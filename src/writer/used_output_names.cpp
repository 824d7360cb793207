#include "writer/used_output_names.h"

#include "host/dos_path.h"
#include "writer/member_output_name.h"

namespace korvelin {

namespace {

// The name split before its number: everything through the last 0xE0 byte (only digits follow
// the one the naming rule put there), and the number's digits.
struct NumberedName {
  std::string prefix;
  std::string digits;
};

NumberedName split_number(const std::string& name) {
  const size_t alpha = name.rfind(kAlpha);
  if (alpha == std::string::npos) return {name, ""};
  return {name.substr(0, alpha + 1), name.substr(alpha + 1)};
}

// The number `value` with leading zeros up to as many digits as the name's own number had.
std::string padded(long value, size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

}  // namespace

bool UsedOutputNames::taken(std::string_view name) const {
  return taken_.find(upper_case(name)) != taken_.end();
}

std::string UsedOutputNames::claim(const std::string& name) {
  std::string chosen = name;
  if (taken(chosen)) {
    const NumberedName parts = split_number(name);
    long number = parts.digits.empty() ? 0 : std::stol(parts.digits);
    do {
      chosen = parts.prefix + padded(++number, parts.digits.size());
    } while (taken(chosen));
  }
  taken_.insert(upper_case(chosen));
  return chosen;
}

}  // namespace korvelin
