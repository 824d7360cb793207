#include "dupes/delete_directory_duplicates.h"

namespace korvelin {

// Not built yet.
void delete_directory_duplicates(Host&, const OptionSet&, const Catalogue&, std::string_view) {}

}  // namespace korvelin
