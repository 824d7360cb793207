/*
 * Turns what the host told of an entry into a DOS attribute byte and a directory entry; the hidden
 * bit is judged by the host name, while the entry carries the DOS name.
 */
#include "host/posix/host_attributes.h"

#include <string>

#include "host/dos_values.h"

namespace korvelin {

uint8_t dos_attributes(const HostInfo& info, std::string_view host_name) {
  uint8_t attributes = 0;
  if (info.kind == HostType::regular) {
    attributes = kAttrArchive;
  } else if (info.kind == HostType::directory && !info.link) {
    attributes = kAttrDirectory;
  } else {
    // Links to directories among them, so that no walk of the tree follows one.
    attributes = kAttrSystem;
  }
  // These bits join whichever type bit was chosen: a regular file `.rc` without the owner's write
  // bit gives 32 + 1 + 2 = 35.
  if (!info.owner_writable) attributes |= kAttrReadOnly;
  if (!host_name.empty() && host_name[0] == '.') attributes |= kAttrHidden;
  return attributes;
}

DirEntry dos_entry(const HostInfo& info, std::string_view host_name, std::string_view dos_name) {
  DirEntry entry;
  entry.name = std::string(dos_name);
  entry.attributes = dos_attributes(info, host_name);
  entry.date_time = local_date_time(info.modified);
  entry.size = info.kind == HostType::regular ? cap_dos_size(info.size) : 0;
  return entry;
}

}  // namespace korvelin
