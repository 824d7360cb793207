#include "driver/run_driver.h"

#include "support/run_end.h"

namespace korvelin {

// Not built yet.
int run_program(Host& host, std::span<const std::string>) {
  host.out.flush();
  return 0;
}

}  // namespace korvelin
