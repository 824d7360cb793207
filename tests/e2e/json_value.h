#pragma once
// A strict JSON parser (RFC 8259) for checking what the program writes: objects, arrays,
// strings, numbers, true, false and null. It refuses raw control characters in strings, text
// that is not UTF-8, and anything after the value.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvelin::e2e {

struct JsonValue;
using JsonObject = std::map<std::string, JsonValue>;
using JsonArray = std::vector<JsonValue>;

struct JsonValue {
  /// null, a boolean, an integer, another number (kept as text), a string (UTF-8), an array or
  /// an object.
  std::variant<std::monostate, bool, int64_t, double, std::string, std::shared_ptr<JsonArray>,
               std::shared_ptr<JsonObject>>
      value;

  [[nodiscard]] bool is_null() const { return value.index() == 0; }
  [[nodiscard]] int64_t integer() const { return std::get<int64_t>(value); }
  [[nodiscard]] const std::string& text() const { return std::get<std::string>(value); }
  [[nodiscard]] const JsonArray& array() const { return *std::get<5>(value); }
  [[nodiscard]] const JsonObject& object() const { return *std::get<6>(value); }
  /// The member `key` of an object; throws std::out_of_range when there is none.
  [[nodiscard]] const JsonValue& operator[](const std::string& key) const {
    return object().at(key);
  }
};

/// The one value of `text`, or nullopt when `text` is not exactly one JSON value.
[[nodiscard]] std::optional<JsonValue> parse_json(std::string_view text);

/// The keys of a JSON object `line` in the order written, or empty when it is not one.
[[nodiscard]] std::vector<std::string> json_keys_in_order(std::string_view line);

}  // namespace korvelin::e2e
