/*
 * Parses JSON by recursive descent in one pass over the text, through a single position `at_` that
 * the methods share and that only moves forward. The two free functions at the end each build a
 * new Parser for one call, since a used one would go on from where it stopped. `document` builds a
 * whole value tree, while `keys` walks the outer object and parses its values just to get past
 * them. A failure comes back as nullopt through each level, so no partly built value gets out, and
 * strings pass through the UTF-8 helpers on their way into the result.
 */
#include "e2e/json_value.h"

#include <array>
#include <charconv>
#include <cstddef>

namespace korvelin::e2e {

namespace {

// The well-formed UTF-8 sequences by their first byte, as RFC 3629 lists them: the range of the
// second byte (every later one is 80 to BF) rules out the longer form of a shorter character, the
// surrogates and what lies past U+10FFFF.
struct Utf8Row {
  unsigned char first_low, first_high;
  unsigned char second_low, second_high;
  size_t length;
};
constexpr std::array<Utf8Row, 9> kUtf8Rows = {{{0x00, 0x7F, 0, 0, 1},
                                               {0xC2, 0xDF, 0x80, 0xBF, 2},
                                               {0xE0, 0xE0, 0xA0, 0xBF, 3},
                                               {0xE1, 0xEC, 0x80, 0xBF, 3},
                                               {0xED, 0xED, 0x80, 0x9F, 3},
                                               {0xEE, 0xEF, 0x80, 0xBF, 3},
                                               {0xF0, 0xF0, 0x90, 0xBF, 4},
                                               {0xF1, 0xF3, 0x80, 0xBF, 4},
                                               {0xF4, 0xF4, 0x80, 0x8F, 4}}};

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 character that `bytes` starts with; 0 when it starts with
// none.
size_t well_formed_length(std::string_view bytes) {
  if (bytes.empty()) return 0;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // The rows' first-byte ranges don't overlap, so the first match settles the answer and a later
  // failure can return 0 at once. Bytes 80 to C1 and F5 to FF match no row.
  for (const Utf8Row& row : kUtf8Rows) {
    if (!in_range(byte(0), row.first_low, row.first_high)) continue;
    if (bytes.size() < row.length) return 0;
    // One-byte rows must skip this test: `bytes` may end there, and their second range is only
    // filler.
    if (row.length > 1 && !in_range(byte(1), row.second_low, row.second_high)) return 0;
    for (size_t i = 2; i < row.length; ++i) {
      if (!in_range(byte(i), 0x80, 0xBF)) return 0;
    }
    return row.length;
  }
  return 0;
}

// Appends the UTF-8 form of the code point `c` (at most U+10FFFF): a first byte that tells how
// many follow, then six bits in each of those.
void put_utf8(std::string& out, uint32_t c) {
  constexpr std::array<unsigned char, 4> kFirstMarks = {0x00, 0xC0, 0xE0, 0xF0};
  const int following = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
  // For 0x20AC, `following` is 2: the first byte is 0xE0 | 0x2 = 0xE2, then shifts 6 and 0 give
  // 0x82 and 0xAC. Below 0x80 the loop starts at a negative shift and adds nothing.
  out += static_cast<char>(kFirstMarks[following] | (c >> (6 * following)));
  for (int shift = 6 * (following - 1); shift >= 0; shift -= 6) {
    out += static_cast<char>(0x80 | ((c >> shift) & 0x3F));
  }
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<JsonValue> document() {
    std::optional<JsonValue> value = parse_value();
    skip_blanks();
    // Blanks may follow the value, but other leftovers refuse the text: in `nullx` the word is
    // taken and the `x` remains.
    if (!value || at_ < text_.size()) return std::nullopt;
    return value;
  }

  // Only the keys of the outer object, in order.
  std::vector<std::string> keys() {
    // Reads the text itself because JsonObject is a sorted map and loses the written order. An
    // empty object has no opening quote for `parse_string` to find, so it leaves by the same empty
    // return as a failure.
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
    // `substr` clips at the end of the text, so a cut-off word compares unequal. It would throw if
    // `at_` were past the end.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // Chooses by the first character, without consuming it. Whatever is not a bracket, quote or
  // known word goes to `parse_number`, which refuses it if no digit is found.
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
      // A repeated key refuses the whole object rather than letting one value replace the other.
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
      // After a trailing comma, as in `[1,]`, this call meets the bracket and fails as a number
      // without digits.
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
    // Refuses a lone minus sign and leading zeros: `01` has two digits starting with 0, while `0`
    // and `-0` pass.
    if (at_ == digits || (text_[digits] == '0' && at_ - digits > 1)) return std::nullopt;
    const bool fraction =
        at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E');
    // The spelling decides the type: `1000` becomes an int64_t but `1e3` a double, on which
    // `integer()` throws. An integer outside the int64_t range is refused, not rounded to a
    // double.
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

  std::optional<uint32_t> hex4() {
    if (at_ + 4 > text_.size()) return std::nullopt;
    uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(text_.data() + at_, text_.data() + at_ + 4, value, 16);
    // `from_chars` succeeds on a shorter run of digits, so the end must be checked too: `12G4`
    // stops at the G and is refused.
    if (error != std::errc() || end != text_.data() + at_ + 4) return std::nullopt;
    at_ += 4;
    return value;
  }

  // Called with `at_` just past the backslash; returns the code point and leaves `at_` after the
  // escape.
  std::optional<uint32_t> escaped() {
    if (at_ >= text_.size()) return std::nullopt;
    const char c = text_[at_++];
    constexpr std::string_view kFrom = "\"\\/bfnrt";
    constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
    // The two strings run in parallel: the index of the letter in `kFrom` is that of its character
    // in `kTo`.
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
    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
    return 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
  }

  // One well-formed UTF-8 character copied from the text.
  bool copy_utf8(std::string& out) {
    const size_t length = well_formed_length(text_.substr(at_));
    if (length == 0) return false;
    out.append(text_.substr(at_, length));
    at_ += length;
    return true;
  }

  std::optional<std::string> parse_string() {
    if (!take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      const auto byte = static_cast<unsigned char>(text_[at_]);
      // Must be tested here, because `copy_utf8` would accept a control character as a valid
      // one-byte sequence.
      if (byte < 0x20) return std::nullopt;
      if (byte == '\\') {
        ++at_;
        const std::optional<uint32_t> c = escaped();
        if (!c) return std::nullopt;
        put_utf8(out, *c);
      } else if (!copy_utf8(out)) {
        return std::nullopt;
      }
    }
    if (!take('"')) return std::nullopt;
    return out;
  }

  // A view, so the caller's characters must outlive the parser. `at_` may equal its size but never
  // exceeds it, which the `substr` calls rely on.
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
