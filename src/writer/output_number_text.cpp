/*
 * Pads a number for use in output names; the length check comes first because the unsigned padding
 * count would otherwise wrap.
 */
#include "writer/output_number_text.h"

#include "support/messages.h"

namespace korvelin {

std::string output_number_text(Host& host, int32_t value, uint8_t width) {
  std::string text = std::to_string(value);
  if (text.size() > width) fatal_error(host, "Error -- too many output files");
  text.insert(0, width - text.size(), '0');
  return text;
}

}  // namespace korvelin
