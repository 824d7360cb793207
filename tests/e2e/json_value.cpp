#include "e2e/json_value.h"

#include <charconv>

namespace korvelin::e2e {

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<JsonValue> document() {
    std::optional<JsonValue> value = parse_value();
    skip_blanks();
    if (!value || at_ < text_.size()) return std::nullopt;
    return value;
  }

  // Only the keys of the outer object, in order.
  std::vector<std::string> keys() {
    std::vector<std::string> found;
    skip_blanks();
    if (!take('{')) return {};
    do {
      skip_blanks();
      std::optional<std::string> key = parse_string();
      skip_blanks();
      if (!key || !take(':') || !parse_value()) return {};
      found.push_back(*key);
      skip_blanks();
    } while (take(','));
    return found;
  }

 private:
  void skip_blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool take_word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  std::optional<JsonValue> parse_value() {
    skip_blanks();
    if (at_ >= text_.size()) return std::nullopt;
    const char c = text_[at_];
    if (c == '{') return parse_object();
    if (c == '[') return parse_array();
    if (c == '"') {
      std::optional<std::string> s = parse_string();
      if (!s) return std::nullopt;
      return JsonValue{*s};
    }
    if (take_word("null")) return JsonValue{};
    if (take_word("true")) return JsonValue{true};
    if (take_word("false")) return JsonValue{false};
    return parse_number();
  }

  std::optional<JsonValue> parse_object() {
    ++at_;
    auto object = std::make_shared<JsonObject>();
    skip_blanks();
    if (take('}')) return JsonValue{object};
    do {
      skip_blanks();
      std::optional<std::string> key = parse_string();
      skip_blanks();
      if (!key || !take(':')) return std::nullopt;
      std::optional<JsonValue> value = parse_value();
      if (!value || object->count(*key) != 0) return std::nullopt;
      (*object)[*key] = *value;
      skip_blanks();
    } while (take(','));
    if (!take('}')) return std::nullopt;
    return JsonValue{object};
  }

  std::optional<JsonValue> parse_array() {
    ++at_;
    auto array = std::make_shared<JsonArray>();
    skip_blanks();
    if (take(']')) return JsonValue{array};
    do {
      std::optional<JsonValue> value = parse_value();
      if (!value) return std::nullopt;
      array->push_back(*value);
      skip_blanks();
    } while (take(','));
    if (!take(']')) return std::nullopt;
    return JsonValue{array};
  }

  std::optional<JsonValue> parse_number() {
    const size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    const size_t digits = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    if (at_ == digits || (text_[digits] == '0' && at_ - digits > 1)) return std::nullopt;
    const bool fraction =
        at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E');
    if (!fraction) {
      int64_t value = 0;
      const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, value);
      if (error != std::errc()) return std::nullopt;
      return JsonValue{value};
    }
    while (at_ < text_.size() &&
           std::string_view("0123456789.eE+-").find(text_[at_]) != std::string_view::npos) {
      ++at_;
    }
    return JsonValue{std::stod(std::string(text_.substr(start, at_ - start)))};
  }

  static void append_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  std::optional<uint32_t> hex4() {
    if (at_ + 4 > text_.size()) return std::nullopt;
    uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(text_.data() + at_, text_.data() + at_ + 4, value, 16);
    if (error != std::errc() || end != text_.data() + at_ + 4) return std::nullopt;
    at_ += 4;
    return value;
  }

  std::optional<uint32_t> escaped() {
    if (at_ >= text_.size()) return std::nullopt;
    const char c = text_[at_++];
    constexpr std::string_view kFrom = "\"\\/bfnrt";
    constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
    if (const size_t i = kFrom.find(c); i != std::string_view::npos) {
      return static_cast<unsigned char>(kTo[i]);
    }
    if (c != 'u') return std::nullopt;
    std::optional<uint32_t> unit = hex4();
    if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) return std::nullopt;
    if (*unit < 0xD800 || *unit > 0xDBFF) return unit;
    if (!take('\\') || !take('u')) return std::nullopt;
    const std::optional<uint32_t> low = hex4();
    if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
    return 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
  }

  // One well-formed UTF-8 character copied from the text.
  bool copy_utf8(std::string& out) {
    const auto lead = static_cast<unsigned char>(text_[at_]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead >= 0x80 && (lead < 0xC2 || lead > 0xF4)) return false;
    if (at_ + length > text_.size()) return false;
    for (size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(text_[at_ + i]) & 0xC0) != 0x80) return false;
    }
    out.append(text_.substr(at_, length));
    at_ += length;
    return true;
  }

  std::optional<std::string> parse_string() {
    if (!take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      const auto byte = static_cast<unsigned char>(text_[at_]);
      if (byte < 0x20) return std::nullopt;
      if (byte == '\\') {
        ++at_;
        const std::optional<uint32_t> c = escaped();
        if (!c) return std::nullopt;
        append_utf8(out, *c);
      } else if (!copy_utf8(out)) {
        return std::nullopt;
      }
    }
    if (!take('"')) return std::nullopt;
    return out;
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

std::optional<JsonValue> parse_json(std::string_view text) {
  return Parser(text).document();
}

std::vector<std::string> json_keys_in_order(std::string_view line) {
  return Parser(line).keys();
}

}  // namespace korvelin::e2e
