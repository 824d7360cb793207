#pragma once
// Command lines that read as something other than what was typed: option letters taken as
// separators, a template the shell expanded, a folder named without its final backslash. A run
// that would create, change or delete a file on such a reading is refused before anything is
// searched; a run that changes nothing goes on, with the same line as a note.

#include <string>
#include <vector>

#include "driver/option_set.h"
#include "support/host_services.h"

namespace korvelin {

/// What the parser met on the way that the user may not have meant.
struct CommandLineSlips {
  std::vector<std::string> letters;  ///< a line for each option word that passed letters over
  std::string template_word;         ///< the template as typed (code page 437)
  int path_words = 0;                ///< path/prefix words after the template
  std::string path_name;             ///< the name part of the last of them, uncut ("DL", "DL/")
};

/// True when the run would create, change or delete a file: /A, or a job of /I, /P, /DD or /DA
/// that a listing or /C does not take the place of, and no /T.
[[nodiscard]] bool run_changes_files(const OptionSet& options);

/// Refuses the run (the lines on standard error, the usage screen, status 2) when it changes
/// files and `slips` holds one; otherwise writes each line as a note and returns.
void check_command_line_slips(Host& host, const OptionSet& options, const CommandLineSlips& slips);

}  // namespace korvelin
