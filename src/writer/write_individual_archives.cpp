#include "writer/write_individual_archives.h"

namespace korvelin {

// Not built yet.
void write_individual_archives(Host&, const OptionSet&, Catalogue&, int16_t, std::string_view,
                               int32_t&) {}

}  // namespace korvelin
