#include "writer/safe_output_name.h"

namespace korvelin {

namespace {

constexpr std::string_view kUnsafe = " \"*+,/:;<=>?[\\]|";

bool is_unsafe(char c) {
  return static_cast<unsigned char>(c) < 32 || kUnsafe.find(c) != std::string_view::npos;
}

}  // namespace

std::string safe_output_name(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    if (is_unsafe(c)) c = '_';
  }
  return safe;
}

}  // namespace korvelin
