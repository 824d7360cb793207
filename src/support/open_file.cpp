#include "support/open_file.h"

#include <string>

#include "host/dos.h"
#include "support/fixed_text.h"
#include "support/messages.h"
#include "support/notes.h"
#include "support/run_end.h"

namespace korvelin {

namespace {

// Binding a name touches no file system; only a name that cannot address a file is refused.
bool bind_name(std::string_view name) {
  return !name.empty();
}

}  // namespace

std::unique_ptr<File> open_input_file(Host& host, std::string_view name, ArchiveUse use) {
  // Held in place: a run over thousands of archives makes no string for each of their names.
  const FixedText<kPathLimit> held(name);
  const std::string_view text = held.view();
  if (!bind_name(text)) fatal_error(host, "Error -- cannot assign filename " + std::string(text));
  // The open refuses a directory, so asking for the attributes only when it fails gives the
  // same message as asking first, and spares every archive that opens a query of its own.
  std::unique_ptr<File> file;
  const int opened =
      use == ArchiveUse::change ? host.fs.open(text, file) : host.fs.open_read_only(text, file);
  if (opened == 0) return file;
  note_refused_links(host);
  if ((host.fs.attributes(text) & kAttrDirectory) != 0) {
    try {
      refuse_archive(host, "Error -- input file " + std::string(text) +
                               " does not exist in current directory");
    } catch (const RunEnded&) {
      // The DOS message says where it did not look; the note after it says what the name is.
      write_note(host, note_text(text) + " is a folder, not an archive");
      throw;
    }
  }
  refuse_archive(host, "Error -- cannot open input file " + std::string(text));
}

void refuse_output_file(Host& host, std::string_view name) {
  note_refused_links(host);
  fatal_error(host, "Error -- cannot open output file " + std::string(name));
}

std::unique_ptr<File> open_output_file(Host& host, std::string_view name, NewFile access) {
  const std::string text(cut(name, kPathLimit));
  if (!bind_name(text)) fatal_error(host, "Error -- cannot assign filename " + text);
  std::unique_ptr<File> file;
  if (host.fs.create_new(text, file, access) != 0) refuse_output_file(host, text);
  return file;
}

}  // namespace korvelin
