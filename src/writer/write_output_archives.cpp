#include "writer/write_output_archives.h"

namespace korvelin {

// Not built yet.
WriterEnd write_output_archives(Host&, const Catalogue&, uint16_t, int16_t, std::string_view,
                                std::string_view, WriterMode, bool, int32_t& total_bytes,
                                int32_t) {
  total_bytes = 0;
  return WriterEnd::completed;
}

}  // namespace korvelin
