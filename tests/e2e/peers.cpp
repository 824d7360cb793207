/*
 * Looks for programs in the directories of PATH, in order, and turns the names not found into the
 * one-line reason a test gives for skipping or failing. The environment is read at each call, so a
 * changed PATH counts at once.
 */
#include "e2e/peers.h"

#include <unistd.h>

#include <cstdlib>

namespace korvelin::e2e {

std::string find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view directories = path != nullptr ? path : "";
  while (!directories.empty()) {
    const size_t colon = directories.find(':');
    std::string_view directory = directories.substr(0, colon);
    // The last entry has no colon after it; the whole rest is then taken off, which ends the loop.
    directories.remove_prefix(colon == std::string_view::npos ? directories.size() : colon + 1);
    // An empty entry stands for the working directory, as the shell has it.
    std::string candidate(directory.empty() ? "." : directory);
    candidate += '/';
    candidate += name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::string missing_peers(std::initializer_list<std::string_view> names) {
  std::string missing;
  for (const std::string_view name : names) {
    if (!find_on_path(name).empty()) continue;
    // Two missing names give "needs arc, nomarch" before the closing words.
    missing += missing.empty() ? "needs " : ", ";
    missing += name;
  }
  return missing.empty() ? missing : missing + " (not found through PATH)";
}

bool peers_required() {
  const char* ci = std::getenv("CI");
  const char* required = std::getenv("KORVELIN_REQUIRE_PEERS");
  return (ci != nullptr && std::string_view(ci) == "true") ||
         (required != nullptr && std::string_view(required) == "1");
}

}  // namespace korvelin::e2e
