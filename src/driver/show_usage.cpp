/*
 * Prints the fixed help text and ends the run by throwing, so neither function returns to its
 * caller. A request for help enters at show_usage with its status; a parameter not understood
 * enters at show_usage_for, which leaves a note on standard error and then takes the same path.
 */
#include "driver/show_usage.h"

#include <string>
#include <string_view>

#include "support/notes.h"
#include "support/run_end.h"

namespace korvelin {

namespace {

// The blanks at the ends of some lines belong to the screen as it has always been shown.
constexpr std::string_view kUsageLines[] = {
    "KORVELIN.EXE -- A general ARC file utility that is independent of any",
    "compression/decompression program.  ",
    "",
    "USAGE:     KORVELIN [arc_file_template]{.ARC} {opt. path/prefix} {/options}",
    "",
    "All options must be listed singly, each prefixed by a slash (\"/\") or dash",
    "(\"-\") character.  The {optional path/prefix} is used only for * options.",
    " T :  Test -- no deletions or file creations at all, just report.",
    " A :  Abbreviate existing ARC file(s) by trimming non-ARC bytes from end.",
    " L :  Output an ARC file Listing in space formatted form.",
    " , :  Output an ARC file Listing in COMMA delimited form.  ",
    " I :* Creates individual ARC files from each file in an ARC file.",
    " P#:* Partitions an ARC file into # (in K-bytes) size files.",
    " DD:* Deletes duplicates FROM a directory.  Has priority over DA option.",
    " DA:* Deletes duplicates FROM THE ARC FILE, NOT A DIRECTORY.",
    " V :  Verify DA or DD deletion by asking (yes/no) before deleting each file. ",
    " F :  Forces DA or DD deletion of matching filename even if there is a",
    "      mismatch in creation date, time, or file size.  ",
    " S :  Search Subdirectories for files matching the arc_file template.",
    "",
};

// The blank line above it is the table's last entry; the driver tests expect the output to end
// with exactly that pair.
constexpr std::string_view kVersionLine = "Version 1.0";

}  // namespace

void show_usage(Host& host, int status, std::string_view after) {
  host.out.bell();
  for (const std::string_view line : kUsageLines) host.out.line(line);
  host.out.line(kVersionLine);
  // Comes after the version line, so a run with an empty `after` ends its output there.
  if (!after.empty()) host.out.write_data(after);
  // The exception carries the status out through the callers, which is what keeps the [[noreturn]]
  // promise: a plain return here would break it.
  throw RunEnded{status};
}

void show_usage_for(Host& host, std::string_view why) {
  // Before the screen: it is not lost when standard output has no reader.
  write_note(host, why);
  // Nothing may follow this call, since it leaves by the throw.
  show_usage(host, kStatusNotUnderstood);
}

}  // namespace korvelin
