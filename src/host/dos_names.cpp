#include "host/dos_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "host/cp437.h"
#include "host/dir_listing.h"
#include "host/dos_path.h"

namespace korvelin {

namespace {

constexpr size_t kBasisLimit = 6;
constexpr size_t kNameLimit = 8;
constexpr size_t kExtensionLimit = 3;

// Every name of a folder is checked while its listing is made: one look-up per byte.
constexpr std::array<bool, 256> kValidDosChars = [] {
  std::array<bool, 256> valid{};
  for (int byte = 0; byte < 256; ++byte) {
    // The dot counts as invalid inside a field, so "A.B.C", split at its first dot, fails on the
    // extension "B.C".
    valid[byte] = byte != '.' && !is_forbidden_dos_char(static_cast<uint8_t>(byte));
  }
  return valid;
}();

// The bytes that may stand in an ASCII name that is its own DOS name: valid, no letter a to z.
constexpr std::array<bool, 256> kOwnAsciiChars = [] {
  std::array<bool, 256> own{};
  for (int byte = 0; byte < 0x80; ++byte)
    own[byte] = kValidDosChars[byte] && !(byte >= 'a' && byte <= 'z');
  return own;
}();

// The letters above 127 that code page 437 holds in both cases, lower case first.
constexpr std::array<std::pair<uint8_t, uint8_t>, 10> kCasedLetters = {{
    {0x87, 0x80},  // ç Ç
    {0x81, 0x9A},  // ü Ü
    {0x82, 0x90},  // é É
    {0x84, 0x8E},  // ä Ä
    {0x86, 0x8F},  // å Å
    {0x91, 0x92},  // æ Æ
    {0x94, 0x99},  // ö Ö
    {0xA4, 0xA5},  // ñ Ñ
    {0xE5, 0xE4},  // σ Σ
    {0xED, 0xE8},  // φ Φ
}};

constexpr std::array<uint8_t, 256> kMatchedCase = [] {
  std::array<uint8_t, 256> matched{};
  for (int byte = 0; byte < 256; ++byte) matched[byte] = static_cast<uint8_t>(byte);
  for (const auto& [lower, upper] : kCasedLetters) matched[lower] = upper;
  return matched;
}();

constexpr std::array<bool, 256> kCased = [] {
  std::array<bool, 256> cased{};
  for (const auto& [lower, upper] : kCasedLetters) cased[lower] = cased[upper] = true;
  return cased;
}();

bool is_valid_dos_char(uint8_t byte) {
  return kValidDosChars[byte];
}

char upper(char c) {
  // Only ASCII letters fold: é keeps its byte 0x82.
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// An ASCII name with no letter a to z is its own DOS form, and so its own DOS name when valid.
bool is_own_ascii_dos_name(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
         is_valid_dos_name(name);
}

bool is_valid_field(std::string_view field, size_t limit) {
  if (field.empty() || field.size() > limit) return false;
  return std::all_of(field.begin(), field.end(),
                     [](char c) { return is_valid_dos_char(static_cast<uint8_t>(c)); });
}

// One character of an alias: blanks and dots are dropped (nullopt), what cannot stand in a DOS
// name becomes '_'.
std::optional<char> alias_char(std::optional<char32_t> character) {
  // Tested before validity, since blank and dot are invalid too and would otherwise become '_'.
  if (character && (*character == ' ' || *character == '.')) return std::nullopt;
  const std::optional<uint8_t> byte = character ? cp437_byte(*character) : std::nullopt;
  if (!byte || !is_valid_dos_char(*byte)) return '_';
  return upper(static_cast<char>(*byte));
}

std::string alias_part(std::string_view host_part, size_t limit) {
  std::string part;
  // Dropped characters don't count towards the limit: "my file" still fills all six places with
  // MYFILE.
  while (!host_part.empty() && part.size() < limit) {
    if (const std::optional<char> c = alias_char(take_utf8(host_part))) part += *c;
  }
  return part;
}

}  // namespace

uint8_t matched_case(uint8_t byte) {
  return kMatchedCase[byte];
}

bool has_cased_letter(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return kCased[static_cast<uint8_t>(c)]; });
}

bool same_dos_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return kMatchedCase[static_cast<uint8_t>(x)] == kMatchedCase[static_cast<uint8_t>(y)];
  });
}

bool is_valid_dos_name(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return is_valid_field(name, kNameLimit);
  return is_valid_field(name.substr(0, dot), kNameLimit) &&
         is_valid_field(name.substr(dot + 1), kExtensionLimit);
}

std::optional<std::string> dos_form(std::string_view host_name) {
  // Nearly every name is plain ASCII, which code page 437 holds as it is: no decoding.
  if (is_ascii(host_name)) return upper_case(host_name);
  std::string form;
  while (!host_name.empty()) {
    const std::optional<char32_t> character = take_utf8(host_name);
    const std::optional<uint8_t> byte = character ? cp437_byte(*character) : std::nullopt;
    if (!byte) return std::nullopt;
    form += upper(static_cast<char>(*byte));
  }
  return form;
}

std::optional<std::string> valid_dos_form(std::string_view host_name) {
  std::optional<std::string> form = dos_form(host_name);
  if (form && !is_valid_dos_name(*form)) form.reset();
  return form;
}

std::string own_host_name(std::string_view dos) {
  return cp437_to_utf8(dos);
}

bool is_own_dos_name(std::string_view host_name) {
  // Code page 437 holds ASCII as it is, both ways: an ASCII name comes back from its form
  // exactly when no letter was raised.
  if (is_ascii(host_name)) return is_own_ascii_dos_name(host_name);
  const std::optional<std::string> form = valid_dos_form(host_name);
  return form && own_host_name(*form) == host_name;
}

// is_ascii and is_own_ascii_dos_name in one pass over the bytes: every name of a folder is asked
// while its listing is made.
bool is_own_dos_name_bytes(std::string_view host_name) {
  size_t dot = std::string_view::npos;
  for (size_t i = 0; i < host_name.size(); ++i) {
    const auto byte = static_cast<uint8_t>(host_name[i]);
    if (byte == '.' && dot == std::string_view::npos) {
      dot = i;
    } else if (!kOwnAsciiChars[byte]) {
      return false;
    }
  }
  if (dot == std::string_view::npos) return !host_name.empty() && host_name.size() <= kNameLimit;
  const size_t extension = host_name.size() - dot - 1;
  return dot > 0 && dot <= kNameLimit && extension > 0 && extension <= kExtensionLimit;
}

std::string dos_order_key(std::string_view host_name) {
  std::optional<std::string> form = dos_form(host_name);
  return form ? std::move(*form) : upper_case(host_name);
}

AliasStem alias_stem(std::string_view host_name) {
  // Leading dots are no extension separator: ".profile" has the basis PROFIL.
  const size_t start = std::min(host_name.find_first_not_of('.'), host_name.size());
  const std::string_view name = host_name.substr(start);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {alias_part(name, kBasisLimit), ""};
  return {alias_part(name.substr(0, dot), kBasisLimit),
          alias_part(name.substr(dot + 1), kExtensionLimit)};
}

std::string alias_name(const AliasStem& stem, int n) {
  const std::string tail = "~" + std::to_string(n);
  // For n = 10 the tail takes 3 of 8 characters, so LONGFI is cut to LONGF. The inner min keeps
  // the unsigned subtraction from wrapping.
  std::string alias = stem.basis.substr(0, kNameLimit - std::min(tail.size(), kNameLimit));
  alias += tail;
  if (!stem.extension.empty()) alias += "." + stem.extension;
  return alias;
}

std::vector<std::string> assign_dos_names(std::span<const std::string> host_names) {
  std::vector<HostName> entries;
  entries.reserve(host_names.size());
  for (const std::string& name : host_names) entries.push_back({name, HostType::regular});
  // A directory's listing names its entries; this is the same naming without a directory.
  const DirListing listing(entries);
  std::vector<std::string> names;
  names.reserve(host_names.size());
  // Here i is a byte place in the listing, not an index. Nothing was removed, so at() has a value;
  // the names are copied because the views end with the listing.
  for (size_t i = 0; i < listing.end(); i = listing.next(i)) names.emplace_back(listing.at(i)->dos);
  return names;
}

}  // namespace korvelin
