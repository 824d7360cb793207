#include "writer/partition_archive.h"

namespace korvelin {

// Not built yet.
void partition_archive(Host&, const OptionSet&, Catalogue&, int16_t& run_number, std::string_view,
                       int32_t&) {
  ++run_number;
}

}  // namespace korvelin
