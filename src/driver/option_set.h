#pragma once
// The parsed command line, one per run.

#include <cstdint>
#include <string>

namespace korvelin {

/// The default partition size, 354 × 1,024 − 2 bytes: one 360 K diskette.
inline constexpr int32_t kDefaultPartitionSize = 362494;

struct OptionSet {
  std::string template_;  ///< the archive template, "*.ARC" and the like (template is a keyword)
  std::string search_directory;        ///< full path ending in a backslash; moved by the /S walk
  std::string output_directory;        ///< full path ending in a backslash
  std::string output_prefix;           ///< at most 8 characters
  bool trim = false;                   ///< A
  bool comma_list = false;             ///< ,
  bool option_c = false;               ///< C
  bool delete_from_archive = false;    ///< DA
  bool delete_from_directory = false;  ///< D, DD
  bool force = false;                  ///< F
  bool individual = false;             ///< I
  bool list = false;                   ///< L and ,
  bool partition = false;              ///< P
  bool subdirectories = false;         ///< S
  bool test = false;                   ///< T
  bool verify = false;                 ///< V
  bool output_given = false;           ///< an output path/prefix was given
  bool summary = false;                ///< --summary: the run's figures on standard error
  bool progress = false;               ///< --progress: progress at once, also off a terminal
  bool no_progress = false;            ///< --no-progress: none, also on a terminal
  bool keep_going = false;  ///< --keep-going: an archive that cannot be taken is passed over
  int32_t partition_size = kDefaultPartitionSize;

  bool operator==(const OptionSet&) const = default;
};

}  // namespace korvelin
