#pragma once
// Archives for the duplicate jobs' tests: member rows (unit/member_row.h) on the fake file
// system, the files that duplicate them, and the options of a comparing run.

#include <string_view>

#include "driver/option_set.h"
#include "fakes/fake_host.h"
#include "unit/member_row.h"

namespace korvelin::testing {

/// The file of a member's name in `directory` that duplicates it exactly, contents included.
void add_duplicate(FakeFileSystem& fs, std::string_view directory, const MemberRow& row);

/// The options of a run comparing with `directory` as the output directory, without /S.
OptionSet options_for(std::string_view directory);

}  // namespace korvelin::testing
