#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "arc/catalogue.h"
#include "support/host_services.h"

namespace korvelin {

/// What a listing shows for a drive without a volume label (a real label is upper case).
inline constexpr std::string_view kNoLabel = "no_label";

/// The listing's percentage of a member: 100 × ratio, rounded to a whole number, a half upwards.
[[nodiscard]] int64_t listing_percentage(const CatalogueEntry& entry);

/// The current drive's volume label as the listings show it: kNoLabel when it has none.
[[nodiscard]] std::string listing_label(FileSystem& fs);

/// True when the file does not hold the member's data in full.
[[nodiscard]] bool member_cut_short(const Catalogue& catalogue, const CatalogueEntry& entry);

/// Tells on standard error of every member that the file does not hold in full.
void note_cut_members(Host& host, const Catalogue& catalogue, std::string_view archive_name);

/// Writes one line per member, space-formatted or, with `comma`, comma-delimited. `label` is the
/// current drive's volume label as the lines show it: empty until the first listing of a run
/// finds it, then kept, since a listing run changes no drive.
void list_catalogue(Host& host, const Catalogue& catalogue, std::string_view archive_name,
                    bool comma, std::string& label);
/// The same, finding the label anew.
void list_catalogue(Host& host, const Catalogue& catalogue, std::string_view archive_name,
                    bool comma);

}  // namespace korvelin
