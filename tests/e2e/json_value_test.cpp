// The JSON reader that the end-to-end tests check the program's output with: what it reads out
// of a string, and the text it refuses as not JSON.

#include "e2e/json_value.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace korvelin::e2e {
namespace {

// The string that the JSON text `json` holds, or nullopt when the reader refuses it.
std::optional<std::string> string_in(std::string_view json) {
  const std::optional<JsonValue> value = parse_json(json);
  if (!value) return std::nullopt;
  return value->text();
}

TEST(JsonValue, ReadsEscapesAndCharactersAsTheirUtf8) {
  struct Case {
    std::string_view json;
    std::string_view text;
  };
  for (const Case& c : {
           Case{R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
           Case{R"("\u0041\u007f\u0080\u07ff\u0800\uffff")",
                "A\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf"},
           Case{R"("\ud83d\ude00\udbff\udfff")", "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
           Case{"\"\xc3\xa9\xe2\x94\x80\xf0\x9f\x98\x80\"", "\xc3\xa9\xe2\x94\x80\xf0\x9f\x98\x80"},
       }) {
    EXPECT_EQ(string_in(c.json), std::optional<std::string>(c.text)) << c.json;
  }
}

TEST(JsonValue, RefusesWhatIsNotJsonText) {
  for (const std::string_view json : {
           std::string_view("\"\xc0\x80\""),          // the long form of U+0000
           std::string_view("\"\xe0\x80\xaf\""),      // the long form of '/'
           std::string_view("\"\xed\xa0\x80\""),      // a surrogate
           std::string_view("\"\xf4\x90\x80\x80\""),  // past U+10FFFF
           std::string_view("\"\xc3\""),              // cut short
           std::string_view("\"\x80\""),              // a stray continuation byte
           std::string_view(R"("\ud800")"),           // a high surrogate alone
           std::string_view(R"("\udc00\ud800")"),     // the pair the wrong way round
           std::string_view("\"a\x01\""),             // a raw control character
           std::string_view(R"({"a": 1, "a": 2})"),   // a key twice
           std::string_view(R"([1] 2)"),              // more after the value
       }) {
    EXPECT_FALSE(parse_json(json).has_value()) << json;
  }
}

}  // namespace
}  // namespace korvelin::e2e
