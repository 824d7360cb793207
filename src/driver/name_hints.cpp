#include "driver/name_hints.h"

#include <optional>
#include <string>
#include <vector>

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

void give_name_hints(Host& host, std::string_view template_path) {
  const PathParts parts = path_parts(template_path);
  const std::string name = std::string(parts.name) + std::string(parts.extension);
  std::vector<NamedEntry> entries;
  if (host.fs.list_names(parts.directory, entries) == 0) {
    int given = 0;
    for (const NamedEntry& entry : entries) {
      if (given == kMostHints) break;
      if (!is_name_hint(entry.host, name)) continue;
      write_note(host, entry.host + " is seen as " + note_text(entry.dos));
      ++given;
    }
  }
  if (template_path.find('/') != std::string_view::npos) {
    std::string quoted(template_path);
    for (char& c : quoted) c = c == '/' ? '\\' : c;
    write_note(host, "/ is no separator in DOS paths; \\ is, in a quoted path such as '" +
                         note_text(quoted) + "'");
  }
}

}  // namespace korvelin
