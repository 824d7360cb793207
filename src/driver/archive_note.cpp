/*
 * Builds the note as one string and hands it to the console in a single write.
 */
#include "driver/archive_note.h"

#include <string>

#include "host/cp437.h"

namespace korvelin {

void note_archive(Host& host, std::string_view archive_path) {
  // The path is in code page 437: its byte 8E, for one, must become a UTF-8 Ä.
  std::string note = "korvelin: while reading " + cp437_to_utf8(archive_path);
  const std::string host_path = host.fs.host_path_of(archive_path);
  if (!host_path.empty()) note += " (" + host_path + ")";
  host.console.write_note(note + "\n");
}

}  // namespace korvelin
