#include "dupes/ask_delete.h"

#include "support/messages.h"

namespace korvelin {

bool ask_delete(Host& host) {
  // Every answer would read as no, and the user would never know why nothing went. Nothing has
  // been erased or marked by /V before its first question.
  if (!host.console.has_terminal()) {
    fatal_error(host, "Error -- /V needs a terminal to ask its questions");
  }
  // The console sends the question before it waits for the key.
  host.out.write(" -- Delete file?  (Y or N) ");
  const int key = host.console.read_key();
  return key == 'y' || key == 'Y';
}

}  // namespace korvelin
