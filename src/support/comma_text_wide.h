#pragma once

#include <cstdint>
#include <string>

namespace korvelin {

/// `comma_text` for sums and sizes that may pass 2,147,483,647: the same two commas, no digit
/// lost ("2147,483,649").
std::string comma_text_wide(int64_t value);

}  // namespace korvelin
