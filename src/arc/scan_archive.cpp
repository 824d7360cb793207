#include "arc/scan_archive.h"

namespace korvelin {

// Not built yet: the catalogue stays empty.
void scan_archive(Host&, Catalogue& catalogue, std::string_view, bool, bool) {
  catalogue.count = 0;
}

}  // namespace korvelin
