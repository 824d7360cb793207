#pragma once
// Symbolic links followed by hand: a name at a time, through the descriptors of the folders
// reached so far, and a link only when its owner is trusted. Another user who may write a folder
// that a run reaches could otherwise plant a link there that leads the run to files of others.

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvelin {

/// A link that was not followed: where it stands, counted from where the walk began, whose it
/// is, and whose what it leads to is.
struct LinkRefusal {
  std::string path;  ///< the names walked up to the link, "/" between them (absolute: from "/")
  uint32_t link_owner = 0;
  uint32_t target_owner = 0;
  bool target_folder = false;
};

/// Whether the link that the host tells of as `link` may be followed to what it leads to,
/// `target`: when its owner is the user this process runs as or the superuser, or owns the
/// target too.
[[nodiscard]] bool link_is_trusted(const struct stat& link, const struct stat& target);

/// Walks `path` from the folder `at` (an absolute path from "/"), one name at a time without
/// following a link, and follows each link met (the last name's only with `follow_last`) by
/// walking its text the same way, when link_is_trusted lets it. On success `fd` is a descriptor
/// (O_PATH) of what the path names and `seen` what the host tells of it. ELOOP, with `refused`
/// set, for a link not followed (or one inside what it leads to: the one in `path` is named);
/// ELOOP without it past 40 links; the host's error number for anything else.
[[nodiscard]] int walk_trusted(int at, std::string_view path, bool follow_last, int& fd,
                               struct stat& seen, std::optional<LinkRefusal>& refused);

/// Opens the folder `path` below `at` (an absolute path from "/") for reading its entries, or,
/// when it may not be read, for looking names up in it; each link on the way is followed only
/// as walk_trusted does. One call where the path holds no link.
[[nodiscard]] int open_trusted_folder(int at, const std::string& path, int& fd,
                                      std::optional<LinkRefusal>& refused);

/// Where the link `name` of the folder `at` finally leads, the links of its text followed as
/// walk_trusted does: the folder that holds the file (`folder`, an O_PATH descriptor) and its
/// name there (`final_name`), for a rename that replaces that file and leaves the link.
/// kChanged (ESTALE) when what stands there is not what the check of the links found.
[[nodiscard]] int find_link_target_place(int at, const std::string& name, int& folder,
                                         std::string& final_name,
                                         std::optional<LinkRefusal>& refused);

/// The name of the user `uid` as the host's user list gives it, else the number.
[[nodiscard]] std::string user_name(uint32_t uid);

}  // namespace korvelin
