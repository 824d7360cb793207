/*
 * Replaces characters one for one, so the result is as long as the name given.
 */
#include "writer/safe_output_name.h"

#include "host/dos_names.h"

namespace korvelin {

std::string safe_output_name(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    if (is_forbidden_dos_char(static_cast<uint8_t>(c))) c = '_';
  }
  return safe;
}

}  // namespace korvelin
