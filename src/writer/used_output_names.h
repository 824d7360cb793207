#pragma once
// The member output names already taken by one writer call, so that no output of the call
// replaces another (two members with the same stem that are not neighbours, two equal names
// without a dot, a number cut back to three digits).

#include <set>
#include <string>
#include <string_view>

namespace korvelin {

class UsedOutputNames {
 public:
  /// Takes `name` when no earlier output of the call has it (case aside, as the file system
  /// compares names); otherwise the same stem with the next number that is still free.
  [[nodiscard]] std::string claim(const std::string& name);

 private:
  [[nodiscard]] bool taken(std::string_view name) const;
  std::set<std::string, std::less<>> taken_;  // upper-cased
};

}  // namespace korvelin
