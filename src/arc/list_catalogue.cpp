#include "arc/list_catalogue.h"

namespace korvelin {

// Not built yet.
void list_catalogue(Host&, const Catalogue&, std::string_view, bool) {}

}  // namespace korvelin
