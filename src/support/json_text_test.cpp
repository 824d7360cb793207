/*
 * Runs two tables of input bytes against the exact JSON string expected, one table through
 * append_json_cp437 and the other through append_json_host. Each case starts from an empty string,
 * so the comparison covers the quotes as well as the content.
 */
#include "support/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace korvelin {
namespace {

TEST(JsonText, CodePage437TextBecomesAnEscapedUtf8String) {
  // The literal is split after \x81 because a hex escape takes in each hex digit that follows, and
  // the B of BER is one.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"README.TXT", "\"README.TXT\""},
      {"A\"B\\C", "\"A\\\"B\\\\C\""},
      {"\x01\x1b\x1f\x7f", "\"\\u0001\\u001b\\u001f\\u007f\""},
      {"\x81"
       "BER.\xE1\xFF",
       "\"\xC3\xBC"
       "BER.\xC3\x9F\xC2\xA0\""},                    // ü, ß, no-break space
      {"\xDB\xC4", "\"\xE2\x96\x88\xE2\x94\x80\""},  // █ ─
      {"", "\"\""},
  };
  for (const auto& [text, json] : cases) {
    std::string out;
    append_json_cp437(out, text);
    EXPECT_EQ(out, json) << text;
  }
}

TEST(JsonText, HostBytesKeepTheirUtf8AndMarkTheRest) {
  // Each byte that starts no character gives its own U+FFFD, so the three bytes of the surrogate
  // give three. The last two rows also hold U+00A0, U+2027 and U+202A, neighbours of the escaped
  // ranges that must stay as they are.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/home/ann/\xC3\xBC"
       "ber.arc",
       "\"/home/ann/\xC3\xBC"
       "ber.arc\""},
      {"/x/bad\xFF.arc", "\"/x/bad\xEF\xBF\xBD.arc\""},
      {"/x/\xC3", "\"/x/\xEF\xBF\xBD\""},                                  // cut short
      {"/x/\xC0\xAF", "\"/x/\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // an overlong '/'
      {"/x/\xED\xA0\x80", "\"/x/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
      {"/x/tab\there\"\\", "\"/x/tab\\u0009here\\\"\\\\\""},
      {"/x/\xF0\x9F\x93\xA6", "\"/x/\xF0\x9F\x93\xA6\""},  // outside the basic plane
      // DEL, the C1 controls (CSI, OSC) and the two separators act on terminals or end lines.
      {"/x/\x7F\xC2\x80\xC2\x9B\xC2\x9D\xC2\x9F\xC2\xA0",
       "\"/x/\\u007f\\u0080\\u009b\\u009d\\u009f\xC2\xA0\""},
      {"/x/\xE2\x80\xA7\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAA",
       "\"/x/\xE2\x80\xA7\\u2028\\u2029\xE2\x80\xAA\""},
  };
  for (const auto& [bytes, json] : cases) {
    std::string out;
    append_json_host(out, bytes);
    EXPECT_EQ(out, json) << bytes;
  }
}

}  // namespace
}  // namespace korvelin
