#pragma once
// What the user probably meant when no archive matched: the host names of the search directory
// that are the template but for case, or begin with its name, and the DOS names they have.

#include <string_view>

#include "support/host_services.h"

namespace korvelin {

/// Most hints given for one template.
inline constexpr int kMostHints = 5;

/// True when the host name `host_name` is a hint for the template name `template_name` (code page
/// 437, "ÜBERSICH.ARC"): the same name ignoring case, or one that begins with the template's name
/// before the dot (up to its first wildcard) ignoring case.
[[nodiscard]] bool is_name_hint(std::string_view host_name, std::string_view template_name);

/// Notes up to kMostHints host names of the template's directory that are hints, each as
/// "Übersicht.arc is seen as ÜBERSI~1.ARC", and, when the template holds a slash, that it
/// separates nothing in a DOS path.
void give_name_hints(Host& host, std::string_view template_path);

}  // namespace korvelin
