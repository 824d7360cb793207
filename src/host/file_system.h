#pragma once
// The DOS file-system services the program is written against. Paths are
// full DOS paths in code page 437: drive letter, colon, backslash, upper-case
// 8.3 components ("C:\ARCS\DOCS.ARC"). Implementations: the POSIX one that
// maps drives onto host directories, and the in-memory fake of the tests.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos.h"
#include "host/file.h"
#include "host/found_names.h"

namespace korvelin {

/// A directory held by this run alone while it writes new files there. Released when destroyed.
class DirectoryLock {
 public:
  virtual ~DirectoryLock() = default;
  /// Puts the directory's entries (a rename into it) on the disk.
  [[nodiscard]] virtual int sync() = 0;
};

/// What stands at a name that a new file is to take.
struct NameTarget {
  /// 0 when a new file may take the name: nothing is there, or a regular file that is not
  /// read-only and no symbolic link. Otherwise the reason it may not.
  int replaceable = 0;
  /// The existing file that the name leads to (through a link), when it leads to one.
  std::optional<FileId> file;
  /// Nothing at all stands at the name.
  bool free = false;
};

/// An entry of a directory by the name the host gives it and the name the DOS view sees.
struct NamedEntry {
  std::string host;  ///< the host's name, as its bytes are
  std::string dos;   ///< the DOS name or alias, code page 437
};

/// What a path of the host itself names: one typed on a Linux command line.
struct HostPathLook {
  bool exists = false;   ///< an entry is at the path (a dangling link counts)
  std::string dos_path;  ///< the DOS path that the drive mapping gives it; empty when it gives none
};

/// A symbolic link that was not followed: neither the user the program runs as nor the superuser
/// owns it, nor does its owner own what it leads to.
struct RefusedLink {
  std::string path;          ///< the link's DOS path (code page 437), or its host path
  bool host_path = false;    ///< `path` is a host path: no drive holds the link
  std::string link_owner;    ///< the user name of the link's owner (its number when it has none)
  std::string target_owner;  ///< the same for what the link leads to
  bool folder = false;       ///< it leads to a folder
};

/// Who may open a new file: its owner alone, or whom the process's umask lets.
enum class NewFile { owner_only, ordinary };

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
  /// The same search for a caller that needs only the names and the kinds of what it finds,
  /// added to `found` in the same order: the attributes leave out the read-only bit, and no
  /// entry is looked at beyond what the directory read tells, where that settles its kind.
  [[nodiscard]] virtual int find_names(std::string_view pattern, uint8_t mask,
                                       FoundNames& found) = 0;
  /// The attribute byte of the entry at `path`, 0 when there is none.
  [[nodiscard]] virtual uint8_t attributes(std::string_view path) = 0;
  /// The current drive letter, 'A' to 'Z'.
  [[nodiscard]] virtual char current_drive() = 0;
  /// The current directory of `drive`: "C:\ARCS\OLD", or "C:\" at the root.
  [[nodiscard]] virtual std::string current_directory(char drive) = 0;
  /// Looks at `host_path` ("/home/ann/arcs/docs.arc"), exactly as given, without opening it.
  [[nodiscard]] virtual HostPathLook look_at_host_path(std::string_view host_path) = 0;
  /// Bytes free for the user on drive `drive` (1 is A:), capped at 2,147,483,647; -1 when the
  /// drive is not mapped or cannot be asked.
  [[nodiscard]] virtual int32_t free_space(int drive) = 0;

  /// Opens an existing regular file for reading and writing. Refuses directories, read-only
  /// files, anything that is not a regular file (without blocking) and files of 2 GiB or more.
  [[nodiscard]] virtual int open(std::string_view path, std::unique_ptr<File>& file) = 0;
  /// Opens an existing regular file for reading only, read-only files included. Refuses
  /// directories and anything that is not a regular file (without opening it or blocking) and
  /// files of 2 GiB or more.
  [[nodiscard]] virtual int open_read_only(std::string_view path, std::unique_ptr<File>& file) = 0;
  /// Creates a new regular file for reading and writing, as a new file on the host that no other
  /// name shares, open to its owner alone (0600) or as an ordinary new file (0666 less the umask).
  /// A regular file already at the name is removed first (the caller holds the directory, so it is
  /// one that a run did not finish); a symbolic link, directory, FIFO, device, socket or read-only
  /// file there is refused. The file keeps the folder it was made in: it takes its final name
  /// with move_over or replace, or goes with discard.
  [[nodiscard]] virtual int create_new(std::string_view path, std::unique_ptr<File>& file,
                                       NewFile access) = 0;
  /// Creates a new regular file for reading and writing in the directory `directory`
  /// ("C:\OUT\"), open to its owner alone or as an ordinary new file, under a fresh name of a
  /// form that no DOS name and no user's file has: nothing that stands in the directory is
  /// touched. Such files that runs which ended unfinished left in the directory, and that no run
  /// holds, are removed first. The caller holds the directory.
  [[nodiscard]] virtual int create_temporary(std::string_view directory,
                                             std::unique_ptr<File>& file, NewFile access) = 0;
  /// Creates a new regular file for reading and writing in the directory `directory`
  /// ("C:\OUT\"), open to its owner alone or as an ordinary new file, that has no name yet:
  /// nothing of it stands in the directory until it takes a name with take_free_name, and it goes
  /// with its close, also when the run is killed. Not 0 when the host cannot make one there: the
  /// caller then makes the file with create_temporary. The caller holds the directory.
  [[nodiscard]] virtual int create_unnamed(std::string_view directory, std::unique_ptr<File>& file,
                                           NewFile access) = 0;
  /// Gives the new file `file` (made by create_unnamed, still open) the name `to` of the folder it
  /// was made in, through that folder as it was when the file was made, only while nothing stands
  /// at `to`: kNameTaken, with nothing changed, when anything does.
  [[nodiscard]] virtual int take_free_name(File& file, std::string_view to) = 0;
  /// Looks once at what stands at `path`, where a new file is to take the name.
  [[nodiscard]] virtual NameTarget look_at_name(std::string_view path) = 0;
  /// Gives the new file `file` (made by create_new or create_temporary, still open) the name `to`
  /// of the folder it was made in, in one atomic step, through that folder as it was when the file
  /// was made. What stands at `to` is replaced itself: a symbolic link there is never followed.
  /// kNameTaken, with nothing changed, when the name the file was made under holds another now.
  [[nodiscard]] virtual int move_over(File& file, std::string_view to) = 0;
  /// As move_over, but when `to` is a symbolic link, the file it points to is replaced and the
  /// link stays.
  [[nodiscard]] virtual int replace(File& file, std::string_view to) = 0;
  /// Removes the name that the new file `file` was made under, when that name still holds it and
  /// the file has not taken another; 0 when there is nothing to remove (a file made unnamed that
  /// has not taken a name goes with its close).
  [[nodiscard]] virtual int discard(File& file) = 0;
  /// Holds the directory `directory` ("C:\OUT\") for this run, waiting while another run holds
  /// it.
  [[nodiscard]] virtual int lock_directory(std::string_view directory,
                                           std::unique_ptr<DirectoryLock>& lock) = 0;
  /// The same without waiting: kBusy at once while another run holds it.
  [[nodiscard]] virtual int try_lock_directory(std::string_view directory,
                                               std::unique_ptr<DirectoryLock>& lock) = 0;
  /// Which file on the host `path` names (through a link).
  [[nodiscard]] virtual int file_id(std::string_view path, FileId& id) = 0;
  /// Erases a file by name; read-only files and directories are refused.
  [[nodiscard]] virtual int erase(std::string_view path) = 0;
  /// The same, only while the name still leads to the file `id` (through a link): kNameTaken,
  /// with nothing changed, when another file has taken the name since.
  [[nodiscard]] virtual int erase_if_same(std::string_view path, const FileId& id) = 0;
  /// The host path that the DOS `path` stands for ("/home/ann/bbs/B2.ARC"), through the drive
  /// map and the names of the directories that exist; nullopt when its drive is not mapped. A
  /// user's note only: nothing is opened by it.
  [[nodiscard]] virtual std::optional<std::string> host_path_of(std::string_view path) = 0;
  /// Every entry of the directory `directory` ("C:\ARCS\") with its host name and its DOS name,
  /// "." and ".." left out, in the host's byte order of the names. Returns 0 (nothing added when
  /// the directory does not exist) or a failure number.
  [[nodiscard]] virtual int list_names(std::string_view directory,
                                       std::vector<NamedEntry>& entries) = 0;
  /// Starts reading the start of the file at `path` in the background, so that opening and
  /// reading it soon waits less; with wildcards in its last component, of the files that a search
  /// of it finds. A hint only: it opens nothing but a regular file, writes and reports nothing,
  /// and a file system may ignore it. One may open the file ahead for the open of the same path
  /// to take, which then gives what an open of its own would give. `attributes` are those that
  /// the search which found the file gave it (0 when none did): a file found as neither a
  /// directory nor a system entry may be opened ahead with fewer looks.
  virtual void read_ahead(std::string_view path, uint8_t attributes) = 0;
  /// How many files ahead of the one being read are worth asking read_ahead for, where the asker
  /// would ask `usual`: more once the host serves many at once from one thread. A hint too.
  [[nodiscard]] virtual size_t read_ahead_span(size_t usual) { return usual; }
  /// Starts reading the folders below the directory `directory` ("C:\ARCS\") in the background,
  /// in the order in which a walk of the tree reads them, so that the walk waits less. A hint
  /// only: it opens nothing but directories, never through a link, writes and reports nothing,
  /// and a file system may ignore it.
  virtual void read_ahead_folders(std::string_view directory) = 0;
  /// The symbolic links that calls since the last ask did not follow, each once a run.
  [[nodiscard]] virtual std::vector<RefusedLink> refused_links() = 0;
};

}  // namespace korvelin
