#include "driver/jobs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <initializer_list>

#include "driver/read_ahead_window.h"

namespace korvelin {
namespace {

// The options that choose a job or change how the archive is held, each one bit of a number.
constexpr std::array kFlags = {
    &OptionSet::list,
    &OptionSet::comma_list,
    &OptionSet::option_c,
    &OptionSet::individual,
    &OptionSet::partition,
    &OptionSet::delete_from_directory,
    &OptionSet::delete_from_archive,
    &OptionSet::trim,
    &OptionSet::test,
};

OptionSet options_of(unsigned bits) {
  OptionSet options;
  for (size_t i = 0; i < kFlags.size(); ++i) options.*kFlags[i] = ((bits >> i) & 1U) != 0;
  return options;
}

size_t row_of(const OptionSet& options) {
  return &chosen_job(options) - jobs().data();
}

OptionSet options_with(std::initializer_list<bool OptionSet::*> flags) {
  OptionSet options;
  for (bool OptionSet::*flag : flags) options.*flag = true;
  return options;
}

// The first row whose option is given wins; without one, the plain scan.
TEST(Jobs, TheFirstJobGivenInTheTablesOrderIsChosen) {
  using O = OptionSet;
  struct Case {
    OptionSet options;
    size_t row;
  };
  const Case cases[] = {
      {options_with({&O::partition, &O::individual, &O::list}), 0},
      {options_with({&O::delete_from_archive, &O::option_c, &O::comma_list}), 1},
      {options_with({&O::individual, &O::option_c}), 1},
      {options_with({&O::partition, &O::individual}), 2},
      {options_with({&O::delete_from_directory, &O::partition}), 3},
      {options_with({&O::delete_from_archive, &O::delete_from_directory}), 4},
      {options_with({&O::delete_from_archive, &O::test}), 5},
      {options_with({&O::trim, &O::test}), 6},
      {options_with({}), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(row_of(c.options), c.row);
  }
  EXPECT_EQ(jobs().size(), 7U);
}

// A file opened ahead is closed later on another thread, where a lock on it would outlive the
// close: no run that reads ahead holds its archive, whatever options it has.
TEST(Jobs, NoRunThatReadsAheadHoldsItsArchive) {
  int reading_ahead = 0;
  for (unsigned bits = 0; bits < (1U << kFlags.size()); ++bits) {
    const OptionSet options = options_of(bits);
    if (!run_may_read_ahead(options)) continue;
    ++reading_ahead;
    EXPECT_FALSE(archive_lock_kind(options).has_value()) << "options " << bits;
  }
  EXPECT_GT(reading_ahead, 0);
}

// The facts the parser and the driver ask of the table: which job uses the current directory
// (for the length of its path), which would ask its questions under /V, and which ends with the
// summary record.
TEST(Jobs, TheRowsSayWhoUsesTheCurrentDirectoryAsksUnderVAndSumsUp) {
  struct Case {
    std::initializer_list<bool OptionSet::*> flags;
    bool uses_current_directory;
    bool asks;  // with /V
    bool sums_up;
  };
  const Case cases[] = {
      {{&OptionSet::individual}, true, false, true},
      {{&OptionSet::partition}, true, false, true},
      {{&OptionSet::delete_from_directory}, true, true, true},
      {{&OptionSet::delete_from_archive}, true, true, true},
      {{&OptionSet::delete_from_archive, &OptionSet::output_given}, false, true, true},
      {{&OptionSet::delete_from_directory, &OptionSet::subdirectories}, false, true, true},
      {{&OptionSet::list, &OptionSet::delete_from_directory}, false, false, false},
      {{&OptionSet::option_c, &OptionSet::partition}, false, false, true},
      {{&OptionSet::trim}, false, false, true},
  };
  for (const Case& c : cases) {
    OptionSet options = options_with(c.flags);
    SCOPED_TRACE(row_of(options));
    EXPECT_EQ(job_uses_current_directory(options), c.uses_current_directory);
    EXPECT_FALSE(job_asks(options));
    options.verify = true;
    EXPECT_EQ(job_asks(options), c.asks);
    EXPECT_EQ(chosen_job(options).sums_up, c.sums_up);
  }
}

}  // namespace
}  // namespace korvelin
