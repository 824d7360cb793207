/*
 * Names each member by looking one ahead: the next member's stem tells whether a run goes on, and
 * the caller's counter carries the position in the run from call to call, so members must come in
 * catalogue order.
 */
#include "writer/member_output_name.h"

#include "support/fixed_text.h"
#include "support/number_text.h"

namespace korvelin {

namespace {

// The counter as two digits, three from 100 on; a fourth digit is cut.
std::string counter_text(uint16_t counter) {
  return std::string(cut(two_digit_text(counter), 3));
}

}  // namespace

std::string_view name_stem(std::string_view name) {
  const size_t dot = name.find('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(0, dot + 1);
}

void member_output_name(std::string_view name, std::string_view next_name, std::string& output_name,
                        uint16_t& name_counter) {
  const std::string_view stem = name_stem(name);
  if (stem.empty()) {
    output_name = std::string(name) + "." + kAlpha + "0";
    name_counter = 1;
  } else if (stem == name_stem(next_name)) {
    output_name = std::string(stem) + kAlpha + counter_text(name_counter);
    ++name_counter;
  } else if (name_counter > 1) {
    // The last member of a run no longer matches its successor; only a counter above 1 shows that
    // it belongs to the run.
    output_name = std::string(stem) + kAlpha + counter_text(name_counter);
    name_counter = 1;
  } else {
    output_name = std::string(stem) + kAlpha + "00";
  }
}

}  // namespace korvelin
