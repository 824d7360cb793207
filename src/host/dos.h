#pragma once
// The DOS view of the host: attribute bits, result codes and the directory
// entry that a search reports.

#include <cstdint>
#include <string>

namespace korvelin {

/// Attribute bits of a directory entry, as a DOS search reports them.
inline constexpr uint8_t kAttrReadOnly = 1;
inline constexpr uint8_t kAttrHidden = 2;
inline constexpr uint8_t kAttrSystem = 4;
inline constexpr uint8_t kAttrVolumeLabel = 8;
inline constexpr uint8_t kAttrDirectory = 16;
inline constexpr uint8_t kAttrArchive = 32;
/// Mask that admits every kind of entry.
inline constexpr uint8_t kAttrAll = 63;

/// Result codes: 0 is success; other values are the host's error number or one of these.
inline constexpr int kOk = 0;
inline constexpr int kShortRead = 100;   ///< a read got fewer bytes than asked
inline constexpr int kShortWrite = 101;  ///< a write put fewer bytes than asked (a full disk)
/// The name a new file was made under holds another file now: the new file was not placed.
inline constexpr int kNameTaken = 102;
/// Another run holds a lock that excludes the one asked for.
inline constexpr int kBusy = -2;
/// The in-kernel copy is not possible for these two files; copy through a buffer.
inline constexpr int kCopyUnsupported = -1;

/// Largest size or free space the DOS view can express.
inline constexpr int32_t kMaxDosSize = 2147483647;

/// One entry found by a directory search.
struct DirEntry {
  std::string name;        ///< DOS name, at most 12 characters, code page 437, upper case
  uint8_t attributes = 0;  ///< attribute bits above
  uint32_t date_time = 0;  ///< packed last-write date (high 16 bits) and time (low 16 bits)
  int32_t size = 0;        ///< size in bytes, 2,147,483,647 for 2 GiB or more
};

}  // namespace korvelin
