#pragma once
// A record as one JSON object on a line (JSON Lines): the field "record" with its kind first,
// unless it names none, then its fields in order.

#include <string>

#include "support/record.h"

namespace korvelin {

/// Appends `record` to `out` as one JSON object and a line feed.
void append_json_record(std::string& out, const Record& record);

}  // namespace korvelin
