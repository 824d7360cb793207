/*
 * Checks what fatal_error, refuse_archive and closing_notice leave on the two output streams of a
 * FakeHost, and how the run ends. The first two end it by throwing RunEnded, so the tests take the
 * exception before they look at the console.
 */
#include "support/messages.h"

#include <gtest/gtest.h>

#include <utility>

#include "fakes/fake_host.h"
#include "support/run_end.h"
#include "unit/report_text.h"

namespace korvelin {
namespace {

TEST(Messages, FatalErrorWritesBellAndMessageThenEndsWithStatusOne) {
  for (const bool error_is_out : {false, true}) {
    FakeHost h;
    // When both streams are one file, a copy on standard error would show the message twice, so
    // none is expected then.
    h.console.error_is_out_answer = error_is_out;
    try {
      fatal_error(h.host, "Error -- too many output files");
      FAIL() << "fatal_error returned";
    } catch (const RunEnded& end) {
      EXPECT_EQ(end.status, 1);
    }
    EXPECT_EQ(h.console.out, fixture::fatal_report("Error -- too many output files"));
    EXPECT_EQ(h.console.errors, error_is_out ? "" : "Error -- too many output files\r\n");
  }
}

TEST(Messages, ClosingNoticeWritesItsLinesThenSoundsTheTone) {
  FakeHost h;
  closing_notice(h.host, "KORVELIN processing done.");
  EXPECT_EQ(h.console.out, "\r\nKORVELIN processing done.\r\n\r\n");
  ASSERT_EQ(h.console.tones.size(), 1U);
  EXPECT_EQ(h.console.tones[0], std::make_pair(560, 50));
}

// For Linux tools the same messages come without bells or tone, in UTF-8 with LF; under --json
// standard output keeps its rows alone and the fatal message goes to standard error once.
TEST(Messages, EachOutputFormWritesTheMessagesWhereItsReadersLookForThem) {
  struct Case {
    std::string_view form;  // the option that chooses it
    std::string out;
    std::string errors;
  };
  // Byte \x81 is ü in code page 437: it passes unchanged without an option and becomes \xC3\xBC on
  // both streams in the other forms.
  const Case cases[] = {
      {"", "\a\r\nError -- cannot open input file \x81.ARC\r\n\r\n",
       "Error -- cannot open input file \x81.ARC\r\n"},
      {"--utf8", "\nError -- cannot open input file \xC3\xBC.ARC\n\n",
       "Error -- cannot open input file \xC3\xBC.ARC\n"},
      {"--json", "{\"row\":1}\n", "Error -- cannot open input file \xC3\xBC.ARC\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    FakeHost h;
    h.console.out_terminal = false;
    h.out.set_form(output_form_of(c.form));
    // Written before the failure, this row must come out whole and stay the only text on standard
    // output.
    if (c.form == "--json") h.out.write_data("{\"row\":1}\n");
    EXPECT_THROW(refuse_archive(h.host, "Error -- cannot open input file \x81.ARC"), RunEnded);
    // Standard output is no terminal here, so the stream may still hold text that the console has
    // not seen.
    h.out.flush();
    EXPECT_EQ(h.console.out, c.out);
    EXPECT_EQ(h.console.errors, c.errors);
    FakeHost closing;
    closing.out.set_form(output_form_of(c.form));
    closing_notice(closing.host, "KORVELIN processing done.");
    closing.out.flush();
    // Only the form without an option sounds the tone. With --json closing_notice returns before
    // it writes, with --utf8 its text still appears.
    EXPECT_EQ(closing.console.tones.size(), c.form.empty() ? 1U : 0U);
    EXPECT_EQ(closing.console.out.empty(), c.form == "--json");
  }
}

}  // namespace
}  // namespace korvelin
