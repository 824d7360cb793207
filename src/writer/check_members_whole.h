#pragma once

#include "arc/catalogue.h"
#include "host/file.h"

namespace korvelin {

/// Ends the run as the short read it is unless every member of the catalogue, its header
/// included, lies wholly inside `archive`: a damaged size must never pass for a member.
void check_members_whole(File& archive, const Catalogue& catalogue);

}  // namespace korvelin
