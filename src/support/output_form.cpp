#include "support/output_form.h"

#include <algorithm>
#include <array>

#include "support/json_record.h"

namespace korvelin {

namespace {

constexpr std::array kForms = {
    OutputForm{.option = "--json",
               .help = "one JSON object per line on standard output (JSON Lines)",
               .linux_text = true,
               .records = true,
               .write_record = append_json_record},
    OutputForm{.option = "--utf8",
               .help = "text in UTF-8 with LF line ends; no bells, screen clearing or tone",
               .linux_text = true},
    OutputForm{},
};
static_assert(kForms.back().option.empty(), "the DOS form takes every run left");

}  // namespace

std::span<const OutputForm> output_forms() {
  return kForms;
}

const OutputForm& choose_output_form(std::span<const std::string> parameters) {
  for (const OutputForm& form : kForms) {
    if (std::find(parameters.begin(), parameters.end(), form.option) != parameters.end()) {
      return form;
    }
  }
  return kForms.back();
}

const OutputForm& output_form_of(std::string_view option) {
  for (const OutputForm& form : kForms) {
    if (form.option == option) return form;
  }
  return kForms.back();
}

const OutputForm& dos_form() {
  return kForms.back();
}

}  // namespace korvelin
