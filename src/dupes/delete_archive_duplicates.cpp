#include "dupes/delete_archive_duplicates.h"

namespace korvelin {

// Not built yet.
void delete_archive_duplicates(Host&, const OptionSet&, Catalogue&, std::string_view) {}

}  // namespace korvelin
