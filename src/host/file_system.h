#pragma once
// The DOS file-system services the program is written against. Paths are
// full DOS paths in code page 437: drive letter, colon, backslash, upper-case
// 8.3 components ("C:\ARCS\DOCS.ARC"). Implementations: the POSIX one that
// maps drives onto host directories, and the in-memory fake of the tests.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos.h"
#include "host/file.h"

namespace korvelin {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// Finds the entries of the directory named by `pattern` whose names match its last component
  /// (DOS wildcards) and that `mask` admits: normal files always, hidden, system, directory and
  /// volume-label entries only when the mask holds their bit. "." and ".." are reported as DOS
  /// does (the caller skips them). Entries that share no bit with a mask of 16 may be left out.
  /// Returns 0 (also when nothing matches or the directory does not exist) or a failure number.
  [[nodiscard]] virtual int search(std::string_view pattern, uint8_t mask,
                                   std::vector<DirEntry>& found) = 0;
  /// The attribute byte of the entry at `path`, 0 when there is none.
  [[nodiscard]] virtual uint8_t attributes(std::string_view path) = 0;
  /// The current drive letter, 'A' to 'Z'.
  [[nodiscard]] virtual char current_drive() = 0;
  /// The current directory of `drive`: "C:\ARCS\OLD", or "C:\" at the root.
  [[nodiscard]] virtual std::string current_directory(char drive) = 0;
  /// Bytes free for the user on drive `drive` (1 is A:), capped at 2,147,483,647; -1 when the
  /// drive is not mapped or cannot be asked.
  [[nodiscard]] virtual int32_t free_space(int drive) = 0;

  /// Opens an existing regular file for reading and writing. Refuses directories, read-only
  /// files, anything that is not a regular file (without blocking) and files of 2 GiB or more.
  [[nodiscard]] virtual int open(std::string_view path, std::unique_ptr<File>& file) = 0;
  /// Creates a regular file, or empties an existing one, for reading and writing. Never writes
  /// through a symbolic link, nor into a FIFO, device or socket.
  [[nodiscard]] virtual int create(std::string_view path, std::unique_ptr<File>& file) = 0;
  /// Erases a file by name; read-only files and directories are refused.
  [[nodiscard]] virtual int erase(std::string_view path) = 0;
  /// Moves the closed file `from` over `to` in one atomic step. When `to` is a symbolic link,
  /// the file it points to is replaced and the link stays.
  [[nodiscard]] virtual int replace(std::string_view from, std::string_view to) = 0;
  /// True when both paths name one existing file on the host (not just the same text).
  [[nodiscard]] virtual bool same_file(std::string_view a, std::string_view b) = 0;
  /// Starts reading the start of the file at `path` in the background, so that opening and
  /// reading it soon waits less; with wildcards in its last component, of the first few files
  /// that a search of it finds. A hint only: it opens nothing but a regular file, writes and
  /// reports nothing, and a file system may ignore it.
  virtual void read_ahead(std::string_view path) { static_cast<void>(path); }
};

}  // namespace korvelin
