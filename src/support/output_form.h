#pragma once
// What the run writes for, chosen once from the command line before anything is written: a DOS
// screen or file, Linux text, or records for Linux tools. Everything that depends on it asks
// the one row chosen, by its properties, or hands it records. A new form is one row in the
// table (output_form.cpp) and one writer of its records.

#include <span>
#include <string>
#include <string_view>

#include "support/record.h"

namespace korvelin {

struct OutputForm {
  /// The long option that chooses it ("--json"); empty for the DOS form, which takes the rest.
  std::string_view option;
  /// Its line in the help after the usage screen.
  std::string_view help;
  /// UTF-8 and LF on both streams, no bells, no screen clearing, no tone.
  bool linux_text = false;
  /// Standard output holds records alone: the jobs' reports are left out, and what the user
  /// must still see (fatal errors, notes, the diskette prompt) goes to standard error.
  bool records = false;
  /// Appends one record, ended by its line end; none for a text form, which writes no records.
  void (*write_record)(std::string& out, const Record& record) = nullptr;
};

/// Every form, in the order in which the first whose option is given is chosen; the DOS form,
/// the last, takes every run left.
[[nodiscard]] std::span<const OutputForm> output_forms();

/// The form that `parameters` choose.
[[nodiscard]] const OutputForm& choose_output_form(std::span<const std::string> parameters);

/// The form that `option` chooses ("--json"); the DOS form for any other word.
[[nodiscard]] const OutputForm& output_form_of(std::string_view option);

/// The form of a run that gives no form's option: DOS text.
[[nodiscard]] const OutputForm& dos_form();

}  // namespace korvelin
