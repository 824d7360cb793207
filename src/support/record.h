#pragma once
// One record of a run's data, in no format yet: a kind and named values in order. The jobs fill
// one and hand it to the stream, whose output form writes it (as a JSON object, say) or, in the
// text forms, leaves it out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvelin {

enum class FieldKind : uint8_t {
  null,       ///< no value (a host path where no file exists)
  boolean,    ///< true or false
  number,     ///< a whole number
  dos_text,   ///< code page 437 text: a DOS name or path, a word of the program's own
  host_text,  ///< bytes as the host holds them (UTF-8 mostly)
  dos_names,  ///< a list of code page 437 texts
};

struct Field {
  std::string_view name;
  FieldKind kind = FieldKind::null;
  bool flag = false;
  int64_t number = 0;
  std::string_view text{};
  std::span<const std::string> names{};
};

/// At most this many fields: the largest record, the listing's row, has 14.
inline constexpr size_t kRecordFields = 16;

class Record {
 public:
  /// `kind` names the record ("match", "summary"); empty for a listing's row, which names none.
  explicit Record(std::string_view kind) : kind_(kind) {}

  [[nodiscard]] std::string_view kind() const { return kind_; }
  /// Empties it for the next record of the same kind: a listing fills one per member.
  void clear() { count_ = 0; }
  [[nodiscard]] std::span<const Field> fields() const { return std::span(fields_).first(count_); }

  Record& number(std::string_view name, int64_t value) {
    return add({.name = name, .kind = FieldKind::number, .number = value});
  }
  Record& flag(std::string_view name, bool value) {
    return add({.name = name, .kind = FieldKind::boolean, .flag = value});
  }
  Record& dos(std::string_view name, std::string_view text) {
    return add({.name = name, .kind = FieldKind::dos_text, .text = text});
  }
  /// A host path, or null when there is none. The record holds a view of it: it must outlive
  /// the record.
  Record& host(std::string_view name, const std::optional<std::string>& path) {
    if (!path) return null(name);
    return add({.name = name, .kind = FieldKind::host_text, .text = *path});
  }
  Record& host(std::string_view name, std::optional<std::string>&& path) = delete;
  /// Host bytes as they are: the listing names a path it cannot find on the host as "".
  Record& host_text(std::string_view name, std::string_view bytes) {
    return add({.name = name, .kind = FieldKind::host_text, .text = bytes});
  }
  Record& names(std::string_view name, std::span<const std::string> list) {
    return add({.name = name, .kind = FieldKind::dos_names, .names = list});
  }
  Record& null(std::string_view name) { return add({.name = name}); }

 private:
  Record& add(const Field& field) {
    if (count_ < fields_.size()) fields_[count_++] = field;
    return *this;
  }

  std::string_view kind_;
  std::array<Field, kRecordFields> fields_{};
  size_t count_ = 0;
};

}  // namespace korvelin
