#include "driver/command_line_slips.h"

#include <algorithm>
#include <string_view>

#include "driver/command_line_text.h"
#include "driver/jobs.h"
#include "driver/show_usage.h"
#include "host/dos.h"
#include "host/dos_path.h"
#include "support/notes.h"
#include "support/run_end.h"

namespace korvelin {

namespace {

struct SlipLines {
  std::vector<std::string> refusing;  ///< refuse a run that changes files; notes otherwise
  std::vector<std::string> notes;     ///< notes in every run
};

bool is_delete_job(const Job& job) {
  return job.flag == &OptionSet::delete_from_directory ||
         job.flag == &OptionSet::delete_from_archive;
}

// The name part read as a folder's name: a "/" typed for a "\" is taken as one, and a final one
// dropped ("DL/" is the folder DL).
std::string folder_name(std::string_view name) {
  std::string folder(name);
  std::replace(folder.begin(), folder.end(), '/', '\\');
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

// The path/prefix word splits into a folder and a name prefix: C:\WORK\DL is the prefix DL in
// C:\WORK\. A job that writes into a folder only takes that for a slip when DL is a folder (a
// prefix of its own is what /P and /I may be given); /DD and /DA compare with a folder and use
// no prefix, so any name there was meant as the folder. Under /S they compare with each
// archive's own folder, and a given path is not used at all.
void add_path_slips(Host& host, const OptionSet& options, const CommandLineSlips& slips,
                    SlipLines& lines) {
  if (!options.output_given) return;
  const Job& job = chosen_job(options);
  if (job.directory == nullptr) return;
  const std::string name = folder_name(slips.path_name);
  // "./DL" is the folder DL of the output directory.
  const std::string folder = name.empty() ? options.output_directory
                                          : expand_path(host.fs, options.output_directory + name);
  const std::string written = folder.ends_with('\\') ? folder : folder + "\\";
  if (is_delete_job(job)) {
    if (options.subdirectories) {
      lines.notes.push_back("with /S each archive's own folder is compared; " +
                            typed_text_shown(written) + " is not");
    } else if (!name.empty()) {
      const bool from_directory = job.flag == &OptionSet::delete_from_directory;
      lines.refusing.push_back(std::string(from_directory ? "/DD" : "/DA") +
                               " compares with a folder: write " + typed_text_shown(written) +
                               " (with the final \\)");
    }
    return;
  }
  if (!name.empty() && (host.fs.attributes(folder) & kAttrDirectory) != 0) {
    lines.refusing.push_back(typed_text_shown(folder) + " is a folder; write " +
                             typed_text_shown(written) + " to work in it");
  }
}

}  // namespace

bool run_changes_files(const OptionSet& options) {
  if (options.test) return false;
  // The jobs with a folder of their own write into it or delete there or in the archive.
  return options.trim || chosen_job(options).directory != nullptr;
}

void check_command_line_slips(Host& host, const OptionSet& options, const CommandLineSlips& slips) {
  SlipLines lines{.refusing = slips.letters, .notes = {}};
  // An unquoted *.ARC reaches the program as the names it matched: the first is the template
  // and the rest stand where the output path goes, the last of them taken for it.
  if (slips.path_words > 1) {
    lines.refusing.push_back(std::to_string(slips.path_words) + " words after the template " +
                             typed_text_shown(slips.template_word) +
                             "; quote a template with * or ? ('*.ARC') so that the shell "
                             "leaves it to this program");
  } else {
    add_path_slips(host, options, slips, lines);
  }
  for (const std::string& line : lines.refusing) write_note(host, line);
  for (const std::string& line : lines.notes) write_note(host, line);
  if (!lines.refusing.empty() && run_changes_files(options)) {
    show_usage(host, kStatusNotUnderstood);
  }
}

}  // namespace korvelin
