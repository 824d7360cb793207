#pragma once
// What lives for the whole run besides the host: the record that the jobs work on.

#include <cstdint>
#include <memory>
#include <string>

#include "arc/catalogue.h"
#include "driver/option_set.h"

namespace korvelin {

struct RunState {
  OptionSet options;
  std::unique_ptr<Catalogue> catalogue = std::make_unique<Catalogue>();
  std::string archive_path;        ///< the archive being handled, at most 79 characters; else empty
  int16_t run_number = 1;          ///< advanced by the partition job after each archive
  std::string volume_label;        ///< as the listings show it, found by the first one
  bool directory_checked = false;  ///< the job's comparison or output directory was looked at
  bool searched = false;           ///< the command line was read and the search began
};

}  // namespace korvelin
