#pragma once
// What the user probably meant when no archive matched, or a folder was not there: the host names
// that are the name typed but for case, or begin with it, and the DOS names they have; a drive
// that is not mapped; a "/" typed for a "\".

#include <string_view>

#include "support/host_services.h"

namespace korvelin {

/// Most hints given for one template.
inline constexpr int kMostHints = 5;

/// True when the host name `host_name` is a hint for the template name `template_name` (code page
/// 437, "ÜBERSICH.ARC"): the same name ignoring case, or one that begins with the template's name
/// before the dot (up to its first wildcard) ignoring case.
[[nodiscard]] bool is_name_hint(std::string_view host_name, std::string_view template_name);

/// Notes, for a template that matched nothing, what its full path `template_path` may have meant:
/// that its drive is not mapped; up to kMostHints host names of its directory that are hints,
/// each as "Übersicht.arc is seen as ÜBERSI~1.ARC", or of the folder above the first one on its
/// path that is missing; and, when the word typed (`template_word`, code page 437) holds a "/",
/// the quoted DOS path that the word names with "\" in its place.
void give_name_hints(Host& host, std::string_view template_path, std::string_view template_word);

/// Notes that the drive of the full path `path` is not mapped, and returns true; false when it
/// is.
bool note_unmapped_drive(Host& host, std::string_view path);

/// Notes up to kMostHints host names that the first missing folder on the full path `directory`
/// ("C:\DOWNLOADS\") may have meant, as "Downloads is seen as DOWNLO~1".
void give_folder_hints(Host& host, std::string_view directory);

}  // namespace korvelin
