#pragma once
// Notes for the user on standard error, besides the program's own DOS texts: one line each,
// "korvelin: " and the note, in UTF-8 (the console shows it in the terminal's encoding).

#include <string>
#include <string_view>

#include "support/host_services.h"

namespace korvelin {

/// Writes "korvelin: " and `text` (UTF-8) on standard error, after the text that standard
/// output holds back.
void write_note(Host& host, std::string_view text);

/// A DOS path or name (code page 437) as a note shows it.
[[nodiscard]] std::string note_text(std::string_view dos_text);

/// Names each symbolic link that the file system did not follow since the last call, one note
/// each: "C:\F\EVIL.ARC is a link of user alice to a file of root; not followed".
void note_refused_links(Host& host);

/// Names the archive the run was reading or writing from when it ended: "while reading
/// C:\BBS\B2.ARC (/home/ann/bbs/B2.ARC)", with the host path when the host has one. Written at
/// once: the run is ending, and standard output may have no reader left.
void name_failed_archive(Host& host, std::string_view archive_path);

}  // namespace korvelin
