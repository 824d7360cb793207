// The program's entry: the POSIX host around one run.

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "driver/run_driver.h"
#include "host/posix/posix_host.h"
#include "support/run_host.h"

int main(int argc, char** argv) {
  // A closed pipe on standard output must come back as a failed write, not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  korvelin::keep_standard_descriptors_taken();
  const std::unique_ptr<korvelin::FileSystem> fs = korvelin::make_posix_file_system();
  const std::unique_ptr<korvelin::Console> console = korvelin::make_posix_console();
  korvelin::RunHost run_host(*fs, *console);
  std::vector<std::string> parameters;
  for (int i = 1; i < argc; ++i) parameters.emplace_back(argv[i]);
  return korvelin::run_program(run_host.host(), parameters);
}
