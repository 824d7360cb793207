#include "driver/name_hints.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "driver/command_line_text.h"
#include "host/dos.h"
#include "host/dos_names.h"
#include "host/dos_path.h"
#include "support/notes.h"

namespace korvelin {

namespace {

std::string matched(std::string_view name) {
  std::string result(name);
  for (char& c : result) c = static_cast<char>(matched_case(static_cast<uint8_t>(c)));
  return result;
}

// Notes the host names in `directory` that are hints for `name`; returns how many.
int give_hints_in(Host& host, std::string_view directory, std::string_view name) {
  std::vector<NamedEntry> entries;
  if (host.fs.list_names(directory, entries) != 0) return 0;
  int given = 0;
  for (const NamedEntry& entry : entries) {
    if (given == kMostHints) break;
    if (!is_name_hint(entry.host, name)) continue;
    write_note(host, entry.host + " is seen as " + note_text(entry.dos));
    ++given;
  }
  return given;
}

bool is_folder(Host& host, std::string_view directory) {
  // A drive's root is there whenever the drive is.
  if (directory.size() <= 3) return true;
  const std::string path(directory.substr(0, directory.size() - (directory.back() == '\\')));
  return (host.fs.attributes(path) & kAttrDirectory) != 0;
}

}  // namespace

bool is_name_hint(std::string_view host_name, std::string_view template_name) {
  // The DOS form has a to z in upper case already, as the template has.
  const std::optional<std::string> form = dos_form(host_name);
  if (!form) return false;
  const std::string seen = matched(*form);
  const std::string wanted = matched(template_name);
  if (seen == wanted) return true;
  std::string_view stem = path_parts(wanted).name;
  stem = stem.substr(0, stem.find_first_of("*?"));
  return !stem.empty() && seen.starts_with(stem);
}

bool note_unmapped_drive(Host& host, std::string_view path) {
  const std::string root = std::string(path.substr(0, 2)) + "\\";
  if (host.fs.host_path_of(root).has_value()) return false;
  write_note(host, "drive " + note_text(root.substr(0, 2)) + " is not mapped; set KORVELIN_DRIVE_" +
                       note_text(root.substr(0, 1)) + " to a folder");
  return true;
}

void give_folder_hints(Host& host, std::string_view directory) {
  // From the root down, the first folder on the path that is not there.
  for (size_t start = directory.find('\\');
       start != std::string_view::npos && start + 1 < directory.size();) {
    const size_t end = directory.find('\\', start + 1);
    if (!is_folder(host, directory.substr(0, end))) {
      give_hints_in(host, directory.substr(0, start + 1),
                    directory.substr(start + 1, end - start - 1));
      return;
    }
    start = end;
  }
}

void give_name_hints(Host& host, std::string_view template_path, std::string_view template_word) {
  if (note_unmapped_drive(host, template_path)) return;
  const PathParts parts = path_parts(template_path);
  if (is_folder(host, parts.directory)) {
    give_hints_in(host, parts.directory, std::string(parts.name) + std::string(parts.extension));
  } else {
    give_folder_hints(host, parts.directory);
  }
  // Rebuilt from the word as typed: the template is cut to 8.3, and "ARCS/DOCS.ARC" to ARCS/DOC.
  if (template_word.find('/') != std::string_view::npos) {
    std::string word(template_word);
    std::replace(word.begin(), word.end(), '/', '\\');
    write_note(host, "/ is no separator in DOS paths; \\ is, in a quoted path such as '" +
                         typed_text_shown(expand_path(host.fs, upper_case(word))) + "'");
  }
}

}  // namespace korvelin
