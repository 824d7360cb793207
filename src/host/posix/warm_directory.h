#pragma once
// Reading the folders of a tree ahead of a walk of it, so that the walk finds each folder's
// entries in the cache instead of waiting for the disk one folder at a time. Implemented over
// POSIX in warm_directory.cpp.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_names.h"
#include "host/posix/host_calls.h"

namespace korvelin {

/// What places a folder (a path relative to the top of a tree, "A/B") in the order in which a
/// walk of the tree reads its folders, keys compared with compare_dos_names: each folder before
/// everything below it, and the folders of one directory in the DOS order of their names
/// (dos_order_key), names of the same order (that differ only in case) in byte order.
[[nodiscard]] std::string walk_key(std::string_view folder);

/// A folder of a tree to read ahead, with its walk_key.
struct QueuedFolder {
  std::string key;
  std::string path;
  friend bool operator<(const QueuedFolder& a, const QueuedFolder& b) {
    return compare_dos_names(a.key, b.key) < 0;
  }
};

/// The folders of one tree still to read ahead, the one the walk reads soonest first.
struct FolderQueue {
  /// Folders held at most; beyond, the ones the walk reads last are dropped, as a hint.
  static constexpr size_t kLimit = 1024;
  /// Levels below the top that are read ahead: a DOS path of 67 characters holds no more.
  static constexpr size_t kDepth = 32;

  DirectoryHandle root;            ///< the top of the tree, which every folder is opened below
  std::set<QueuedFolder> waiting;  ///< paths relative to the top, "A/B"

  /// Queues `folders` that are not too deep, dropping the last in walk order beyond kLimit.
  void add(const std::vector<std::string>& folders);
  /// The folder the walk reads soonest, taken from the queue; it must not be empty.
  [[nodiscard]] std::string take();
};

/// Opens the top of a tree to read ahead, a directory, for reading only.
[[nodiscard]] DirectoryHandle open_tree_top(const std::string& root);

/// Reads the entries of the folder `folder` (a path relative to the open directory `root`) and
/// gives the paths of its subfolders that a walk goes into: what the read shows as a directory,
/// hidden names left out. Opens nothing but a directory, for reading only, and follows no
/// symbolic link on the way from `root`; a folder that is gone or is no directory gives none.
[[nodiscard]] std::vector<std::string> warm_directory(int root, const std::string& folder);

/// Blocks this thread has asked of the disk so far: a read that grows it waited for the disk.
[[nodiscard]] long blocks_read_by_this_thread();

}  // namespace korvelin
