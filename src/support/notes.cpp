/*
 * Writes prefixed notes on standard error in UTF-8, converting DOS names from code page 437 on the
 * way.
 */
#include "support/notes.h"

#include <optional>

#include "host/cp437.h"

namespace korvelin {

namespace {

constexpr std::string_view kPrefix = "korvelin: ";

}  // namespace

void write_note(Host& host, std::string_view text) {
  host.out.flush();
  host.console.write_note(std::string(kPrefix) + std::string(text));
}

std::string note_text(std::string_view dos_text) {
  return cp437_to_utf8(dos_text);
}

void note_refused_links(Host& host) {
  for (const RefusedLink& link : host.fs.refused_links()) {
    // A host path goes out as it stands; converting it from code page 437 would garble its UTF-8.
    write_note(host, (link.host_path ? link.path : note_text(link.path)) + " is a link of user " +
                         link.link_owner + " to a " + (link.folder ? "folder" : "file") + " of " +
                         link.target_owner + "; not followed");
  }
}

void name_failed_archive(Host& host, std::string_view archive_path) {
  std::string note = std::string(kPrefix) + "while reading " + note_text(archive_path);
  if (const std::optional<std::string> host_path = host.fs.host_path_of(archive_path)) {
    note += " (" + *host_path + ")";
  }
  // Goes round write_note, whose flush could fail once more while the run is already ending.
  host.console.write_note(note);
}

}  // namespace korvelin
