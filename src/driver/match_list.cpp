#include "driver/match_list.h"

namespace korvelin {

// Not built yet: nothing is found.
MatchList build_match_list(Host&, std::string_view, std::string_view, uint8_t, bool) {
  return {};
}

}  // namespace korvelin
