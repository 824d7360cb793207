#pragma once
// DOS names of host entries: the DOS form of a host name, its validity,
// whether a host name is its own DOS name, the DOS order of names, and the
// VFAT-style aliases that a directory's entries get when their forms are not
// valid or not unique.

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace korvelin {

/// True for a byte that no DOS name holds: a control character, a blank or one of
/// " * + , / : ; < = > ? [ \ ] |. A dot stands only between a name and its extension.
[[nodiscard]] constexpr bool is_forbidden_dos_char(uint8_t byte) {
  constexpr std::string_view kForbidden = " \"*+,/:;<=>?[\\]|";
  return byte < 32 || kForbidden.find(static_cast<char>(byte)) != std::string_view::npos;
}

/// The byte that a code page 437 byte is matched as: a letter above 127 that has both cases in
/// the code page (ç and Ç, ü and Ü, é and É, ä and Ä, å and Å, æ and Æ, ö and Ö, ñ and Ñ, σ and Σ,
/// φ and Φ) as its upper case, every other byte as it is. DOS matched names through its upper-case
/// table, and a to z are upper case in DOS names already. Names are matched so, never shown so.
[[nodiscard]] uint8_t matched_case(uint8_t byte);

/// True when `name` holds a letter that matched_case changes or another letter matches.
[[nodiscard]] bool has_cased_letter(std::string_view name);

/// True when two DOS names (or paths) are the same as matched_case sees them.
[[nodiscard]] bool same_dos_name(std::string_view a, std::string_view b);

/// True when `name` (code page 437) is a DOS name: 1 to 8 characters, optionally a dot and 1 to
/// 3 more, none of them a control character, a blank or one of " * + , / : ; < = > ? [ \ ] |.
[[nodiscard]] bool is_valid_dos_name(std::string_view name);

/// The DOS form of a host name: UTF-8 decoded, each character in code page 437, a to z in upper
/// case. nullopt when the name is not UTF-8 or holds a character that code page 437 lacks.
[[nodiscard]] std::optional<std::string> dos_form(std::string_view host_name);

/// The DOS form of a host name when it is a valid DOS name: the entry's DOS name unless another
/// entry of its directory has the same form.
[[nodiscard]] std::optional<std::string> valid_dos_form(std::string_view host_name);

/// The host name that stands for the DOS name `dos` by itself: its code page 437 in UTF-8. The
/// program gives it to what it creates, and a DOS name that names no entry is taken as it.
[[nodiscard]] std::string own_host_name(std::string_view dos);

/// True when the host name is its own DOS name: its DOS form is valid and own_host_name gives the
/// host name back ("README.TXT", "PROG.α01"; not "readme.txt"). Such an entry has that DOS name
/// whatever else its directory holds.
[[nodiscard]] bool is_own_dos_name(std::string_view host_name);

/// True when the host name is its own DOS name in the very same bytes, which only an ASCII name
/// can be (code page 437 has one byte for a character that UTF-8 writes in two or more). A listing
/// asks this, not is_own_dos_name: one copy of such an entry's name serves as both names, and in a
/// folder of such names a DOS name asked for is the host name as it stands, unlisted or not, where
/// a "ü" asked for would have to find a "Ü" listed.
[[nodiscard]] bool is_own_dos_name_bytes(std::string_view host_name);

/// The DOS order of two names or paths in code page 437: less than, equal to or greater than 0
/// as `a` sorts before, with or after `b`. Byte by byte as unsigned, and a text that begins the
/// other first, so a backslash (92) sorts after digits and upper case and before '_'.
[[nodiscard]] inline int compare_dos_names(std::string_view a, std::string_view b) {
  // The names of a folder mostly differ in their first eight bytes: those are compared at once,
  // as one number whose first byte weighs most, as the sort of a large folder compares often.
  if (a.size() >= 8 && b.size() >= 8) {
    uint64_t x = 0;
    uint64_t y = 0;
    std::memcpy(&x, a.data(), sizeof x);
    std::memcpy(&y, b.data(), sizeof y);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y ? -1 : 1;
    }
  }
  return a.compare(b);  // std::char_traits<char> compares as unsigned char
}

/// The first eight bytes of a name as one number, the first byte weighing most, shorter names
/// filled with zeros: two names whose numbers differ sort as their numbers do in the DOS order
/// (compare_dos_names), as no DOS name holds a NUL; equal numbers leave the order to the rest.
[[nodiscard]] inline uint64_t dos_order_prefix(std::string_view name) {
  uint64_t prefix = 0;
  for (size_t i = 0; i < sizeof prefix; ++i) {
    prefix = (prefix << 8) | (i < name.size() ? static_cast<uint8_t>(name[i]) : 0U);
  }
  return prefix;
}

/// What sorts a host name among its folder's names in the DOS order (compare_dos_names) before
/// the folder's listing is made: its DOS form, which is its DOS name when it is its own, and that
/// of most others unless the folder gives them an alias; a name with no DOS form (not UTF-8, or
/// with a character that code page 437 lacks) by its bytes, a to z in upper case. Never holds a
/// NUL.
[[nodiscard]] std::string dos_order_key(std::string_view host_name);

/// The basis and extension that the aliases of a host name are made from: at most 6 and 3
/// characters, blanks and dots dropped, every character that cannot stand in a DOS name as '_'.
struct AliasStem {
  std::string basis;
  std::string extension;
  friend bool operator<(const AliasStem& a, const AliasStem& b) {
    return std::tie(a.basis, a.extension) < std::tie(b.basis, b.extension);
  }
};
[[nodiscard]] AliasStem alias_stem(std::string_view host_name);

/// The alias with number `n`: the basis, cut so that "~N" fits in 8 characters, "~N", and the
/// extension after a dot when there is one ("LONGNA~1.TXT").
[[nodiscard]] std::string alias_name(const AliasStem& stem, int n);

/// The DOS names of one directory's entries, in the order of `host_names` (which must differ).
/// An entry keeps its DOS form when that is valid and no other entry has it, or when its host
/// name is exactly that form; the others get the alias with the smallest free number, assigned
/// in byte order of the host names.
[[nodiscard]] std::vector<std::string> assign_dos_names(std::span<const std::string> host_names);

}  // namespace korvelin
