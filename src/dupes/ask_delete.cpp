#include "dupes/ask_delete.h"

namespace korvelin {

bool ask_delete(Host& host) {
  host.out.write(" -- Delete file?  (Y or N) ");
  // The stream holds text until the end of its line; the user must see the question first.
  host.out.flush();
  const int key = host.console.read_key();
  return key == 'y' || key == 'Y';
}

}  // namespace korvelin
