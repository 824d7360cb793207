#include "host/posix/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "host/dos_path.h"
#include "host/posix/posix_host.h"

namespace korvelin {
namespace {

namespace fs = std::filesystem;

// A fresh directory mapped as drive C:, the only drive, in UTC.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvelin-fs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = fs::canonical(pattern);
    setenv("KORVELIN_DRIVE_C", root_.c_str(), 1);
    for (const char* name :
         {"KORVELIN_DRIVE_A", "KORVELIN_DRIVE_D", "KORVELIN_LABEL_A", "KORVELIN_LABEL_C"}) {
      unsetenv(name);
    }
    setenv("TZ", "UTC", 1);
    tzset();
    saved_cwd_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(saved_cwd_);
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }

  fs::path host(const std::string& relative) const { return root_ / relative; }
  void put(const std::string& relative, std::string_view bytes = "") const {
    fs::create_directories(host(relative).parent_path());
    std::ofstream(host(relative), std::ios::binary) << bytes;
  }
  std::string contents(const std::string& relative) const {
    std::ifstream in(host(relative), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // A new file made at `path` holding `bytes`, open still, to be placed.
  static std::unique_ptr<File> made(FileSystem& fs, std::string_view path, std::string_view bytes) {
    std::unique_ptr<File> file;
    EXPECT_EQ(fs.create_new(path, file, NewFile::ordinary), 0);
    if (file) {
      EXPECT_EQ(file->write({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}), 0);
    }
    return file;
  }
  // The names a search finds, each with its attribute byte ("README.TXT 32"), in name order
  // after a volume label that comes first.
  static std::vector<std::string> found(FileSystem& fs, std::string_view pattern, uint8_t mask) {
    std::vector<DirEntry> entries;
    EXPECT_EQ(fs.search(pattern, mask, entries), 0);
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const DirEntry& e : entries) names.push_back(e.name + " " + std::to_string(e.attributes));
    const bool label_first = !entries.empty() && entries[0].attributes == kAttrVolumeLabel;
    std::sort(names.begin() + (label_first ? 1 : 0), names.end());
    return names;
  }
  // The same for the search of names and kinds.
  static std::vector<std::string> found_names(FileSystem& fs, std::string_view pattern,
                                              uint8_t mask) {
    FoundNames entries;
    EXPECT_EQ(fs.find_names(pattern, mask, entries), 0);
    std::vector<std::string> names;
    for (size_t at = 0; at < entries.end(); at = entries.next(at)) {
      names.push_back(std::string(entries.name(at)) + " " + std::to_string(entries.attributes(at)));
    }
    const bool label_first = !names.empty() && entries.attributes(0) == kAttrVolumeLabel;
    std::sort(names.begin() + (label_first ? 1 : 0), names.end());
    return names;
  }
  static std::string read_all(File& file) {
    std::vector<uint8_t> buffer(100);
    size_t got = 0;
    EXPECT_EQ(file.read_at(0, buffer, got), 0);
    return {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got)};
  }

  fs::path root_;
  fs::path saved_cwd_;
};

using Names = std::vector<std::string>;

TEST_F(PosixFileSystemTest, LowerCaseHostNamesAreFoundByTheirDosNames) {
  put("arcs/readme.txt", "hello");
  PosixFileSystem fs;
  EXPECT_EQ(fs.attributes("C:\\ARCS"), kAttrDirectory);
  EXPECT_EQ(fs.attributes("C:\\ARCS\\README.TXT"), kAttrArchive);
  EXPECT_EQ(fs.attributes("c:\\arcs\\readme.txt"), kAttrArchive);
  EXPECT_EQ(expand_path(fs, "c:arcs\\.\\old\\..\\readme.txt"), "C:\\ARCS\\README.TXT");
  EXPECT_EQ(fs.attributes("C:\\ARCS\\MISSING.TXT"), 0);
  EXPECT_EQ(found(fs, "C:\\ARCS\\*.*", kAttrAll), (Names{". 16", ".. 16", "README.TXT 32"}));
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.open("C:\\ARCS\\README.TXT", file), 0);
  EXPECT_EQ(read_all(*file), "hello");
}

TEST_F(PosixFileSystemTest, AliasesCollisionsAndTheExactName) {
  put("foo.txt", "lower");
  put("Foo.txt", "mixed");
  put("FOO.TXT", "upper");
  put("longfilename.arc", "long");
  put("\xff\xfe.arc", "bytes");
  // Aliases go in byte order of the host names: Foo.txt before foo.txt.
  const Names expected{"FOO.TXT 32", "FOO~1.TXT 32", "FOO~2.TXT 32", "LONGFI~1.ARC 32",
                       "__~1.ARC 32"};
  PosixFileSystem fs;
  EXPECT_EQ(found(fs, "C:\\*.*", kAttrAll), expected);
  EXPECT_EQ(found(fs, "C:\\*.ARC", kAttrAll), (Names{"LONGFI~1.ARC 32", "__~1.ARC 32"}));
  for (const auto& [dos, bytes] : {std::pair{"C:\\FOO.TXT", "upper"},
                                   {"C:\\FOO~1.TXT", "mixed"},
                                   {"C:\\FOO~2.TXT", "lower"},
                                   {"C:\\LONGFI~1.ARC", "long"},
                                   {"C:\\__~1.ARC", "bytes"}}) {
    std::unique_ptr<File> file;
    ASSERT_EQ(fs.open(dos, file), 0) << dos;
    EXPECT_EQ(read_all(*file), bytes) << dos;
  }
  PosixFileSystem again;
  EXPECT_EQ(found(again, "C:\\*.*", kAttrAll), expected);
}

TEST_F(PosixFileSystemTest, WildcardsMatchFieldByFieldOverDosNames) {
  for (const char* name : {"x", "c", "readme.txt", "read.me", "a.b", "ab.arc", "abcdefgh.arc",
                           "Long Name.arc", "Mixed.Txt"}) {
    put(name);
  }
  const Names all{"A.B",       "AB.ARC",  "ABCDEFGH.ARC", "C", "LONGNA~1.ARC",
                  "MIXED.TXT", "READ.ME", "README.TXT",   "X"};
  const struct {
    const char* pattern;
    Names names;
  } cases[] = {
      {"*.*", all},
      {"X.", {"X"}},  // the dot names a file without an extension
      {"x.", {"X"}},
      {"C.", {"C"}},
      {"X", {"X"}},
      {"*.", {"C", "X"}},
      {"*", {"C", "X"}},
      {"X.*", {"X"}},
      {"?", {"C", "X"}},  // ? matches one character or the padding, never two
      {"??.ARC", {"AB.ARC"}},
      {"A?.*", {"A.B", "AB.ARC"}},
      {"*.?", {"A.B", "C", "X"}},
      {"A*.ARC", {"AB.ARC", "ABCDEFGH.ARC"}},  // * fills the rest of its field
      {"*H.ARC", {"AB.ARC", "ABCDEFGH.ARC", "LONGNA~1.ARC"}},
      {"READ*.*", {"READ.ME", "README.TXT"}},
      {"*.T*", {"MIXED.TXT", "README.TXT"}},
      {"README.TX", {}},
      {"mixed.txt", {"MIXED.TXT"}},
      {"LONGNA~1.ARC", {"LONGNA~1.ARC"}},  // an alias is found by name and by wildcard
      {"longna~1.arc", {"LONGNA~1.ARC"}},
      {"LONGNA*.*", {"LONGNA~1.ARC"}},
      {"LONG NAME.ARC", {}},  // the host name is no DOS name
  };
  PosixFileSystem fs;
  for (const auto& c : cases) {
    Names names;
    for (const std::string& entry : found(fs, std::string("C:\\") + c.pattern, kAttrAll)) {
      names.push_back(entry.substr(0, entry.find(' ')));
    }
    EXPECT_EQ(names, c.names) << c.pattern;
  }
  EXPECT_EQ(fs.attributes("C:\\X."), kAttrArchive);
  std::unique_ptr<File> file;
  EXPECT_EQ(fs.open("C:\\C.", file), 0);
}

TEST_F(PosixFileSystemTest, DotFilesAreHidden) {
  put(".profile", "x");
  put("plain", "y");
  put(".git/config", "z");
  PosixFileSystem fs;
  EXPECT_EQ(found(fs, "C:\\*.*", kAttrAll), (Names{"GIT~1 18", "PLAIN 32", "PROFIL~1 34"}));
  EXPECT_EQ(found(fs, "C:\\*.*", kAttrDirectory | kAttrArchive), (Names{"PLAIN 32"}));
  EXPECT_EQ(found(fs, "C:\\*.*", kAttrDirectory), Names{});
  EXPECT_EQ(fs.attributes("C:\\PROFIL~1"), kAttrHidden | kAttrArchive);
}

TEST_F(PosixFileSystemTest, ReadOnlyFilesAreRefusedEvenForRoot) {
  put("keep.arc", "data");
  chmod(host("keep.arc").c_str(), 0444);
  PosixFileSystem fs;
  EXPECT_EQ(fs.attributes("C:\\KEEP.ARC"), kAttrReadOnly | kAttrArchive);
  std::unique_ptr<File> file;
  EXPECT_NE(fs.open("C:\\KEEP.ARC", file), 0);
  EXPECT_NE(fs.create_new("C:\\KEEP.ARC", file, NewFile::ordinary), 0);
  EXPECT_NE(fs.erase("C:\\KEEP.ARC"), 0);
  EXPECT_EQ(file, nullptr);
  ASSERT_EQ(fs.create_new("C:\\NEW.ARC", file, NewFile::ordinary), 0);
  EXPECT_NE(fs.replace(*file, "C:\\KEEP.ARC"), 0);
  EXPECT_EQ(contents("keep.arc"), "data");
}

// The read-only open reads a read-only file, follows a link only to a regular file, and refuses
// the rest without blocking: by the name alone, and again once the directory's listing is known.
TEST_F(PosixFileSystemTest, ReadOnlyOpensReadRegularFilesOnly) {
  put("keep.txt", "data");
  chmod(host("keep.txt").c_str(), 0444);
  put("elsewhere.dat", "linked");
  fs::create_symlink(host("elsewhere.dat"), host("link.txt"));
  ASSERT_EQ(mkfifo(host("pipe.txt").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", host("device.txt"));
  fs::create_symlink(host("nowhere.txt"), host("dangle.txt"));
  fs::create_directory(host("dir.txt"));
  PosixFileSystem fs;
  for (const bool listed : {false, true}) {
    if (listed) {
      EXPECT_EQ(found(fs, "C:\\*.TXT", kAttrAll).size(), 6u);
    }
    std::unique_ptr<File> file;
    ASSERT_EQ(fs.open_read_only("C:\\KEEP.TXT", file), 0) << listed;
    EXPECT_EQ(read_all(*file), "data");
    EXPECT_NE(file->write({reinterpret_cast<const uint8_t*>("x"), 1}), 0);
    ASSERT_EQ(fs.open_read_only("C:\\LINK.TXT", file), 0) << listed;
    EXPECT_EQ(read_all(*file), "linked");
    file.reset();
    for (const char* refused : {"C:\\PIPE.TXT", "C:\\DEVICE.TXT", "C:\\DANGLE.TXT", "C:\\DIR.TXT",
                                "C:\\NONE.TXT", "C:\\"}) {
      EXPECT_NE(fs.open_read_only(refused, file), 0) << refused << " " << listed;
      EXPECT_EQ(file, nullptr) << refused;
    }
  }
  EXPECT_EQ(contents("keep.txt"), "data");
}

// An open right after a search by name takes the file the search found without another look,
// and still never opens what has taken its place since but a regular file.
TEST_F(PosixFileSystemTest, AnOpenAfterASearchByNameChecksWhatItOpened) {
  put("elsewhere.dat", "linked");
  PosixFileSystem fs;
  std::unique_ptr<File> file;
  const auto replace_then_open = [&](const std::function<void()>& replace) {
    fs::remove_all(host("a.txt"));
    put("a.txt", "first");
    EXPECT_EQ(found(fs, "C:\\A.TXT", kAttrAll), (Names{"A.TXT 32"}));
    fs::remove(host("a.txt"));
    replace();
    file.reset();
    return fs.open_read_only("C:\\A.TXT", file);
  };
  EXPECT_NE(replace_then_open([&] { ASSERT_EQ(mkfifo(host("a.txt").c_str(), 0644), 0); }), 0);
  EXPECT_EQ(file, nullptr);  // a blocking open would hang above
  EXPECT_NE(replace_then_open([&] { fs::create_directory(host("a.txt")); }), 0);
  EXPECT_NE(replace_then_open([&] { fs::create_symlink("/dev/null", host("a.txt")); }), 0);
  EXPECT_EQ(file, nullptr);
  ASSERT_EQ(replace_then_open([&] { fs::create_symlink(host("elsewhere.dat"), host("a.txt")); }),
            0);
  EXPECT_EQ(read_all(*file), "linked");
  ASSERT_EQ(replace_then_open([&] { put("a.txt", "second"); }), 0);
  EXPECT_EQ(read_all(*file), "second");
}

TEST_F(PosixFileSystemTest, LinksToDirectoriesAreSystemEntriesThatPathsStillPass) {
  put("real/inner.arc", "inside");
  put("file.arc", "");
  fs::create_directory_symlink(host("real"), host("link"));
  fs::create_directory_symlink(root_, host("real/loop"));
  PosixFileSystem fs;
  EXPECT_EQ(found(fs, "C:\\*.*", kAttrDirectory), (Names{"REAL 16"}));
  EXPECT_EQ(found(fs, "C:\\REAL\\*.*", kAttrDirectory), (Names{". 16", ".. 16"}));
  EXPECT_EQ(found(fs, "C:\\*.*", kAttrAll), (Names{"FILE.ARC 32", "LINK 4", "REAL 16"}));
  EXPECT_EQ(fs.attributes("C:\\LINK"), kAttrSystem);
  EXPECT_EQ(found(fs, "C:\\LINK\\*.ARC", kAttrAll), (Names{"INNER.ARC 32"}));
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.open("C:\\LINK\\INNER.ARC", file), 0);
  EXPECT_EQ(read_all(*file), "inside");
  FileId inner;
  ASSERT_EQ(fs.file_id("C:\\REAL\\INNER.ARC", inner), 0);
  EXPECT_EQ(fs.look_at_name("C:\\LINK\\INNER.ARC").file, inner);
  EXPECT_NE(fs.look_at_name("C:\\REAL").file, inner);
}

TEST_F(PosixFileSystemTest, FifosAndDanglingLinksAreSystemAndNeverOpened) {
  ASSERT_EQ(mkfifo(host("pipe.arc").c_str(), 0644), 0);
  fs::create_symlink(host("nowhere.arc"), host("dangle.arc"));
  PosixFileSystem fs;
  EXPECT_EQ(found(fs, "C:\\*.ARC", kAttrAll), (Names{"DANGLE.ARC 4", "PIPE.ARC 4"}));
  EXPECT_EQ(found(fs, "C:\\*.ARC", kAttrArchive), Names{});
  std::unique_ptr<File> file;
  EXPECT_NE(fs.open("C:\\PIPE.ARC", file), 0);  // a blocking open would hang here
  EXPECT_NE(fs.create_new("C:\\PIPE.ARC", file, NewFile::ordinary), 0);
  EXPECT_NE(fs.open("C:\\DANGLE.ARC", file), 0);
  EXPECT_NE(fs.create_new("C:\\DANGLE.ARC", file, NewFile::ordinary), 0);
  EXPECT_FALSE(fs::exists(host("nowhere.arc")));
}

// The names search takes the kinds that the directory read tells and looks only at the rest: it
// must find what the full search finds, with the read-only bit left out.
TEST_F(PosixFileSystemTest, TheNamesSearchFindsWhatTheFullSearchFinds) {
  put("plain.arc", "x");
  put("READONLY.ARC", "x");
  chmod(host("READONLY.ARC").c_str(), 0444);
  put(".hidden.arc", "x");
  put("Long Name.arc", "x");
  put("sub/inner.arc", "x");
  put(".git/config", "x");
  fs::create_directory_symlink(host("sub"), host("linked"));
  fs::create_symlink(host("plain.arc"), host("tofile.arc"));
  fs::create_symlink(host("nowhere"), host("dangle.arc"));
  ASSERT_EQ(mkfifo(host("pipe.arc").c_str(), 0644), 0);
  setenv("KORVELIN_LABEL_C", "TREE", 1);
  const auto without_read_only = [](Names names) {
    for (std::string& name : names) {
      const size_t blank = name.rfind(' ');
      const int attributes = std::stoi(name.substr(blank + 1)) & ~kAttrReadOnly;
      name = name.substr(0, blank + 1) + std::to_string(attributes);
    }
    return names;
  };
  const std::pair<const char*, uint8_t> cases[] = {
      {"C:\\*.*", kAttrAll},       {"C:\\*.ARC", kAttrAll},
      {"C:\\*.*", kAttrDirectory}, {"C:\\*.*", kAttrDirectory | kAttrHidden},
      {"C:\\*.ARC", kAttrArchive}, {"C:\\*.*", kAttrVolumeLabel},
      {"C:\\SUB\\*.*", kAttrAll},  {"C:\\SUB\\*.*", kAttrDirectory},
      {"C:\\PLAIN.ARC", kAttrAll}, {"C:\\LINKED\\*.ARC", kAttrAll},
  };
  for (const auto& [pattern, mask] : cases) {
    PosixFileSystem full;
    PosixFileSystem names;
    const Names expected = without_read_only(found(full, pattern, mask));
    EXPECT_EQ(found_names(names, pattern, mask), expected) << pattern << " " << int{mask};
    // Also after the listing is in hand.
    EXPECT_EQ(found_names(full, pattern, mask), expected) << pattern << " " << int{mask};
  }
  PosixFileSystem fs;
  EXPECT_EQ(found_names(fs, "C:\\*.ARC", kAttrAll),
            (Names{"DANGLE.ARC 4", "HIDDEN~1.ARC 34", "LONGNA~1.ARC 32", "PIPE.ARC 4",
                   "PLAIN.ARC 32", "READONLY.ARC 32", "TOFILE.ARC 32"}));
}

TEST_F(PosixFileSystemTest, CreateNeverWritesThroughALink) {
  put("target.txt", "keep");
  fs::create_symlink(host("target.txt"), host("out.arc"));
  PosixFileSystem fs;
  std::unique_ptr<File> file;
  EXPECT_NE(fs.create_new("C:\\OUT.ARC", file, NewFile::ordinary), 0);
  EXPECT_EQ(contents("target.txt"), "keep");
  EXPECT_TRUE(fs::is_symlink(host("out.arc")));
}

TEST_F(PosixFileSystemTest, CreatedFilesGetTheirDosNamesOnTheHostAndInLaterSearches) {
  put("out/old.arc", "old contents");
  PosixFileSystem fs;
  EXPECT_EQ(found(fs, "C:\\OUT\\*.*", kAttrArchive), (Names{"OLD.ARC 32"}));
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.create_new("C:\\OUT\\T~01~001.ARC", file, NewFile::ordinary), 0);
  // \340 is code page 437 0xE0, the alpha.
  ASSERT_EQ(fs.create_new("C:\\OUT\\prog.\34001", file, NewFile::ordinary), 0);
  ASSERT_EQ(fs.create_new("C:\\OUT\\OLD.ARC", file, NewFile::ordinary), 0);
  const std::string_view bytes = "new";
  ASSERT_EQ(file->write({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}), 0);
  ASSERT_EQ(file->close(), 0);
  EXPECT_TRUE(fs::exists(host("out/T~01~001.ARC")));
  EXPECT_TRUE(fs::exists(host("out/PROG.α01")));
  EXPECT_EQ(contents("out/old.arc"), "new");
  EXPECT_EQ(found(fs, "C:\\OUT\\*.*", kAttrArchive),
            (Names{"OLD.ARC 32", "PROG.\34001 32", "T~01~001.ARC 32"}));
  ASSERT_EQ(fs.erase("C:\\OUT\\T~01~001.ARC"), 0);
  EXPECT_EQ(found(fs, "C:\\OUT\\T*.*", kAttrArchive), Names{});
  EXPECT_FALSE(fs::exists(host("out/T~01~001.ARC")));
}

TEST_F(PosixFileSystemTest, EraseRefusesDirectoriesAndMissingFiles) {
  put("dir/x", "");
  PosixFileSystem fs;
  EXPECT_NE(fs.erase("C:\\DIR"), 0);
  EXPECT_NE(fs.erase("C:\\NONE.ARC"), 0);
  EXPECT_TRUE(fs::exists(host("dir")));
}

TEST_F(PosixFileSystemTest, ReplaceThroughALinkReplacesItsTargetAndKeepsTheLink) {
  put("store/docs.arc", "old");
  fs::create_symlink("store/docs.arc", host("docs.arc"));
  PosixFileSystem fs;
  std::unique_ptr<File> file = made(fs, "C:\\~!~.ARC", "new");
  EXPECT_EQ(found(fs, "C:\\*.ARC", kAttrAll), (Names{"DOCS.ARC 32", "~!~.ARC 32"}));
  ASSERT_EQ(fs.replace(*file, "C:\\DOCS.ARC"), 0);
  EXPECT_TRUE(fs::is_symlink(host("docs.arc")));
  EXPECT_EQ(contents("store/docs.arc"), "new");
  EXPECT_EQ(found(fs, "C:\\*.ARC", kAttrAll), (Names{"DOCS.ARC 32"}));
  file = made(fs, "C:\\A.TMP", "moved");
  ASSERT_EQ(fs.replace(*file, "C:\\B.ARC"), 0);
  EXPECT_EQ(contents("B.ARC"), "moved");
  EXPECT_EQ(found(fs, "C:\\*.ARC", kAttrAll), (Names{"B.ARC 32", "DOCS.ARC 32"}));
}

TEST_F(PosixFileSystemTest, DatesAreLocalTimeClampedToTheDosRange) {
  struct Case {
    const char* zone;
    time_t seconds;
    uint32_t packed;
  };
  const Case cases[] = {
      // 1989-03-07 09:05:07 UTC
      {"UTC", 605264707, ((9u << 9 | 3u << 5 | 7u) << 16) | (9u << 11 | 5u << 5 | 3u)},
      {"XYZ-2", 605264707, ((9u << 9 | 3u << 5 | 7u) << 16) | (11u << 11 | 5u << 5 | 3u)},
      {"UTC", 0, (1u << 5 | 1u) << 16},
      {"UTC", 7258118400, ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u)},
  };
  put("dated.arc", "x");
  for (const Case& c : cases) {
    setenv("TZ", c.zone, 1);
    tzset();
    const timespec times[2] = {{c.seconds, 0}, {c.seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, host("dated.arc").c_str(), times, 0), 0);
    PosixFileSystem fs;
    std::vector<DirEntry> entries;
    ASSERT_EQ(fs.search("C:\\DATED.ARC", kAttrAll, entries), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].date_time, c.packed) << c.zone << " " << c.seconds;
  }
}

TEST_F(PosixFileSystemTest, FilesOfTwoGibibytesOrMoreShowTheLargestSizeAndCannotBeOpened) {
  put("huge.arc", "");
  fs::resize_file(host("huge.arc"), uintmax_t{1} << 31);
  put("small.arc", "12345");
  PosixFileSystem fs;
  for (const auto& [pattern, size] : {std::pair{"C:\\HUGE.ARC", 2147483647}, {"C:\\S*.ARC", 5}}) {
    std::vector<DirEntry> entries;
    ASSERT_EQ(fs.search(pattern, kAttrAll, entries), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].size, size);
  }
  std::unique_ptr<File> file;
  EXPECT_NE(fs.open("C:\\HUGE.ARC", file), 0);
}

TEST_F(PosixFileSystemTest, LabelsFromTheEnvironment) {
  put("sub/x.arc", "");
  setenv("KORVELIN_LABEL_C", "music collection", 1);
  {
    PosixFileSystem fs;
    EXPECT_EQ(found(fs, "C:\\*.*", kAttrVolumeLabel), (Names{"MUSIC CO.LLE 8"}));
    EXPECT_EQ(found(fs, "C:\\*.*", kAttrAll), (Names{"MUSIC CO.LLE 8", "SUB 16"}));
    EXPECT_EQ(found(fs, "C:\\SUB\\*.*", kAttrVolumeLabel), Names{});
    EXPECT_EQ(found(fs, "C:\\SUB", kAttrAll), (Names{"SUB 16"}));
  }
  setenv("KORVELIN_LABEL_C", "", 1);
  PosixFileSystem fs;
  EXPECT_EQ(found(fs, "C:\\*.*", kAttrVolumeLabel), Names{});
}

TEST_F(PosixFileSystemTest, TheCurrentDirectoryComesFromTheWorkingDirectory) {
  fs::create_directories(host("Arcs/old stuff"));
  fs::current_path(host("Arcs/old stuff"));
  {
    PosixFileSystem fs;
    EXPECT_EQ(fs.current_drive(), 'C');
    EXPECT_EQ(fs.current_directory('C'), "C:\\ARCS\\OLDSTU~1");
    EXPECT_EQ(fs.current_directory('D'), "D:\\");
    EXPECT_EQ(fs.attributes("OLD.ARC"), 0);
    std::unique_ptr<File> file;
    ASSERT_EQ(fs.create_new("OLD.ARC", file, NewFile::ordinary), 0);
    EXPECT_TRUE(fs::exists(host("Arcs/old stuff/OLD.ARC")));
  }
  // The longest match wins; outside every drive, the root of C: is current.
  setenv("KORVELIN_DRIVE_D", host("Arcs").c_str(), 1);
  {
    PosixFileSystem fs;
    EXPECT_EQ(fs.current_drive(), 'D');
    EXPECT_EQ(fs.current_directory('D'), "D:\\OLDSTU~1");
  }
  fs::current_path(host("Arcs"));
  {
    PosixFileSystem fs;
    EXPECT_EQ(fs.current_directory('D'), "D:\\");
  }
  fs::current_path("/");
  PosixFileSystem fs;
  EXPECT_EQ(fs.current_drive(), 'C');
  EXPECT_EQ(fs.current_directory('C'), "C:\\");
}

TEST_F(PosixFileSystemTest, AHostPathIsSeenUnderTheDeepestDriveThatHoldsIt) {
  put("Arcs/old stuff/Docs.arc");
  put("Arcs/README.TXT");
  setenv("KORVELIN_DRIVE_D", host("Arcs").c_str(), 1);
  PosixFileSystem fs;
  const auto look = [&fs](const fs::path& path) {
    const HostPathLook found = fs.look_at_host_path(path.string());
    return found.exists ? "found " + found.dos_path : std::string("none");
  };
  EXPECT_EQ(look(host("Arcs/old stuff/Docs.arc")), "found D:\\OLDSTU~1\\DOCS.ARC");
  EXPECT_EQ(look(host("Arcs//README.TXT")), "found D:\\README.TXT");
  EXPECT_EQ(look(host("Arcs/old stuff/")), "found D:\\OLDSTU~1");
  EXPECT_EQ(look(host("Arcs")), "found D:\\");
  EXPECT_EQ(look(root_), "found C:\\");
  // Names the host would have to resolve first give no DOS path; nothing there, no look at all.
  EXPECT_EQ(look(host("Arcs/old stuff/../README.TXT")), "found ");
  EXPECT_EQ(look(host("Arcs/missing.arc")), "none");
  // Outside every drive.
  EXPECT_EQ(look(root_.parent_path()), "found ");
}

TEST_F(PosixFileSystemTest, UnmappedDrivesHaveNothing) {
  put("x.arc", "x");
  PosixFileSystem fs;
  EXPECT_EQ(fs.free_space(4), -1);
  EXPECT_GT(fs.free_space(3), 0);
  EXPECT_EQ(found(fs, "D:\\*.*", kAttrAll), Names{});
  EXPECT_EQ(fs.attributes("D:\\X.ARC"), 0);
  std::unique_ptr<File> file;
  EXPECT_NE(fs.open("D:\\X.ARC", file), 0);
  EXPECT_NE(fs.create_new("D:\\X.ARC", file, NewFile::ordinary), 0);
  setenv("KORVELIN_DRIVE_A", host("missing").c_str(), 1);
  PosixFileSystem with_a;
  EXPECT_EQ(with_a.free_space(1), -1);
}

TEST_F(PosixFileSystemTest, AnotherDisketteIsReadAfresh) {
  put("floppy/old.arc", "");
  setenv("KORVELIN_DRIVE_A", host("floppy").c_str(), 1);
  setenv("KORVELIN_LABEL_A", "first", 1);
  PosixFileSystem fs;
  EXPECT_EQ(found(fs, "A:\\*.*", kAttrAll), (Names{"FIRST 8", "OLD.ARC 32"}));
  fs::remove_all(host("floppy"));
  EXPECT_EQ(fs.free_space(1), -1);
  put("floppy/new.arc", "");
  setenv("KORVELIN_LABEL_A", "second", 1);
  EXPECT_GT(fs.free_space(1), 0);
  EXPECT_EQ(found(fs, "A:\\*.*", kAttrAll), (Names{"SECOND 8", "NEW.ARC 32"}));
}

// What was learnt below the root goes too: the folder's listing, its host path and the file a
// search found there, while the other drives keep theirs.
TEST_F(PosixFileSystemTest, AnotherDisketteForgetsItsFolders) {
  put("floppy/sub/old.arc", "old");
  put("kept.arc", "");
  setenv("KORVELIN_DRIVE_A", host("floppy").c_str(), 1);
  PosixFileSystem fs;
  EXPECT_EQ(found(fs, "A:\\SUB\\*.*", kAttrAll & ~kAttrDirectory), Names{"OLD.ARC 32"});
  EXPECT_EQ(found(fs, "C:\\*.ARC", kAttrAll), Names{"KEPT.ARC 32"});
  EXPECT_EQ(found(fs, "A:\\SUB\\OLD.ARC", kAttrAll), Names{"OLD.ARC 32"});
  fs::remove_all(host("floppy"));
  EXPECT_EQ(fs.free_space(1), -1);
  put("floppy/sub/new.arc", "new");
  EXPECT_GT(fs.free_space(1), 0);
  std::unique_ptr<File> file;
  EXPECT_NE(fs.open("A:\\SUB\\OLD.ARC", file), 0);
  EXPECT_EQ(found(fs, "A:\\SUB\\*.*", kAttrAll & ~kAttrDirectory), Names{"NEW.ARC 32"});
  EXPECT_EQ(fs.open("A:\\SUB\\NEW.ARC", file), 0);
  EXPECT_EQ(found(fs, "C:\\*.ARC", kAttrAll), Names{"KEPT.ARC 32"});
}

TEST_F(PosixFileSystemTest, PathsNeverLeaveTheDrive) {
  fs::create_directories(host("inner"));
  setenv("KORVELIN_DRIVE_C", host("inner").c_str(), 1);
  put("secret.arc", "outside");
  PosixFileSystem fs;
  std::unique_ptr<File> file;
  EXPECT_NE(fs.open("C:\\..\\SECRET.ARC", file), 0);
  EXPECT_NE(fs.open("C:\\X/..\\..\\SECRET.ARC", file), 0);
  EXPECT_NE(fs.create_new("C:\\A/B.ARC", file, NewFile::ordinary), 0);
  EXPECT_FALSE(fs::exists(host("A")));
}

TEST_F(PosixFileSystemTest, FilesReadWriteCopyAndCut) {
  put("in.arc", "0123456789");
  PosixFileSystem fs;
  std::unique_ptr<File> in;
  std::unique_ptr<File> out;
  ASSERT_EQ(fs.open("C:\\IN.ARC", in), 0);
  ASSERT_EQ(fs.create_new("C:\\OUT.ARC", out, NewFile::ordinary), 0);
  std::vector<uint8_t> buffer(4);
  size_t got = 0;
  ASSERT_EQ(in->read_at(8, buffer, got), 0);
  EXPECT_EQ(got, 2u);
  const uint8_t head[] = {'>', '>'};
  ASSERT_EQ(out->write(head), 0);
  int64_t copied = 0;
  ASSERT_EQ(out->copy_from(*in, 2, 20, copied), 0);
  EXPECT_EQ(copied, 8);
  int64_t size = 0;
  ASSERT_EQ(in->truncate(5), 0);
  ASSERT_EQ(in->size(size), 0);
  EXPECT_EQ(size, 5);
  ASSERT_EQ(out->sync(), 0);
  ASSERT_EQ(out->close(), 0);
  EXPECT_NE(out->close(), 0);
  EXPECT_EQ(contents("in.arc"), "01234");
  EXPECT_EQ(contents("OUT.ARC"), ">>23456789");
}

// Copies move through the host's buffer block by block and stop where the source ends.
TEST_F(PosixFileSystemTest, CopiesSpanBlocksAndStopWhereTheSourceEnds) {
  std::string data(2'500'017, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
  put("big.arc", data);
  PosixFileSystem fs;
  struct Case {
    int64_t position, length, copied;
  };
  for (const Case c : {Case{3, 2'500'000, 2'500'000}, Case{1'000'000, 2'000'000, 1'500'017}}) {
    SCOPED_TRACE(c.position);
    std::unique_ptr<File> in;
    std::unique_ptr<File> out;
    ASSERT_EQ(fs.open("C:\\BIG.ARC", in), 0);
    ASSERT_EQ(fs.create_new("C:\\OUT.ARC", out, NewFile::ordinary), 0);
    int64_t copied = 0;
    ASSERT_EQ(out->copy_from(*in, c.position, c.length, copied), 0);
    EXPECT_EQ(copied, c.copied);
    ASSERT_EQ(out->close(), 0);
    EXPECT_EQ(contents("OUT.ARC"),
              data.substr(static_cast<size_t>(c.position), static_cast<size_t>(c.copied)));
  }
}

// A file's size stays right through its own writes and cuts and through those of another open
// file on the same host file, although a run that only reads never asks the host for it again.
TEST_F(PosixFileSystemTest, SizesFollowEveryWriteOfTheProgram) {
  put("data.arc", "0123456789");
  PosixFileSystem fs;
  std::unique_ptr<File> reader;
  std::unique_ptr<File> writer;
  ASSERT_EQ(fs.open("C:\\DATA.ARC", reader), 0);
  ASSERT_EQ(fs.open("C:\\DATA.ARC", writer), 0);
  const auto size_of = [](File& file) {
    int64_t bytes = -1;
    EXPECT_EQ(file.size(bytes), 0);
    return bytes;
  };
  EXPECT_EQ(size_of(*reader), 10);
  const std::string_view more = "0123456789abcdef";
  ASSERT_EQ(writer->write({reinterpret_cast<const uint8_t*>(more.data()), more.size()}), 0);
  EXPECT_EQ(size_of(*writer), 16);
  EXPECT_EQ(size_of(*reader), 16);
  ASSERT_EQ(reader->truncate(4), 0);
  EXPECT_EQ(size_of(*reader), 4);
  EXPECT_EQ(size_of(*writer), 4);
  // A new file at the name is another file: what was open on the old one keeps its bytes.
  std::unique_ptr<File> again;
  ASSERT_EQ(fs.create_new("C:\\DATA.ARC", again, NewFile::ordinary), 0);
  EXPECT_EQ(size_of(*again), 0);
  EXPECT_EQ(size_of(*reader), 4);
}

// What the directory read showed may have been replaced on the host before the open: the open
// still never blocks on a FIFO, and follows a link only after looking at what it leads to. A file
// the listing shows is opened without a look first, and still refused when read-only.
TEST_F(PosixFileSystemTest, OpensCheckEntriesReplacedSinceTheSearch) {
  // Lower-case names are found through the folder's listing; a folder whose names are all their
  // own DOS names settles each name by itself, without an index, and also finds names made since.
  for (const bool own_names : {false, true}) {
    SCOPED_TRACE(own_names ? "own DOS names" : "lower-case names");
    const std::string folder = own_names ? "own/" : "lower/";
    const auto name = [&](std::string text) {
      if (!own_names) std::transform(text.begin(), text.end(), text.begin(), ::tolower);
      return folder + text;
    };
    for (const char* file : {"ONE.ARC", "TWO.ARC", "THREE.ARC", "FOUR.ARC"}) put(name(file), file);
    put(name("ELSE.DAT"), "linked");
    chmod(host(name("FOUR.ARC")).c_str(), 0444);
    PosixFileSystem fs;
    const std::string dos = own_names ? "C:\\OWN\\" : "C:\\LOWER\\";
    EXPECT_EQ(found(fs, dos + "*.ARC", kAttrAll),
              (Names{"FOUR.ARC 33", "ONE.ARC 32", "THREE.ARC 32", "TWO.ARC 32"}));
    fs::remove(host(name("ONE.ARC")));
    ASSERT_EQ(mkfifo(host(name("ONE.ARC")).c_str(), 0644), 0);
    fs::remove(host(name("TWO.ARC")));
    fs::create_symlink(host(name("ELSE.DAT")), host(name("TWO.ARC")));
    fs::remove(host(name("THREE.ARC")));
    fs::create_symlink("/dev/null", host(name("THREE.ARC")));
    put(name("LATER.ARC"), "later");
    std::unique_ptr<File> file;
    // Past the lookups a folder of own names takes by themselves, it asks its index: same answers.
    for (int round = 0; round < (own_names ? 20 : 1); ++round) {
      EXPECT_NE(fs.open(dos + "ONE.ARC", file), 0);  // a blocking open would hang here
      EXPECT_NE(fs.open(dos + "THREE.ARC", file), 0);
      EXPECT_NE(fs.open(dos + "FOUR.ARC", file), 0);  // read-only, even for root
      EXPECT_NE(fs.open(dos + "NONE.ARC", file), 0);
      EXPECT_EQ(file, nullptr);
      ASSERT_EQ(fs.open(dos + "TWO.ARC", file), 0);
      EXPECT_EQ(read_all(*file), "linked");
      file.reset();
    }
    // Made after the folder was read: a name that is its own DOS name is found by itself, a
    // lower-case one only through a listing, which does not know it.
    EXPECT_EQ(fs.open(dos + "LATER.ARC", file) == 0, own_names);
  }
}

// Directories are kept open while the program works in them; erasing a link to one closes the
// way through it.
TEST_F(PosixFileSystemTest, AWalkOverManyDirectoriesAndAnErasedLink) {
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 3; ++j) {
      put("d" + std::to_string(i) + "/s" + std::to_string(j) + "/a.arc", std::to_string(i * j));
    }
  }
  fs::create_directory_symlink(host("d1"), host("link"));
  PosixFileSystem fs;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 6; ++i) {
      for (int j = 0; j < 3; ++j) {
        const std::string directory = "C:\\D" + std::to_string(i) + "\\S" + std::to_string(j);
        EXPECT_EQ(found(fs, directory + "\\*.ARC", kAttrAll), (Names{"A.ARC 32"}));
        std::unique_ptr<File> file;
        ASSERT_EQ(fs.open(directory + "\\A.ARC", file), 0);
        EXPECT_EQ(read_all(*file), std::to_string(i * j));
      }
    }
  }
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.open("C:\\LINK\\S2\\A.ARC", file), 0);
  ASSERT_EQ(fs.erase("C:\\LINK"), 0);
  EXPECT_TRUE(fs::exists(host("d1/s2/a.arc")));
  EXPECT_NE(fs.open("C:\\LINK\\S2\\A.ARC", file), 0);
  EXPECT_EQ(found(fs, "C:\\LINK\\S2\\*.*", kAttrAll), Names{});
}

// A new file never shares its inode: a file at the name (here another hard link) loses only
// that name. A move replaces what stands at its target, a link there included, never following
// it.
TEST_F(PosixFileSystemTest, NewFilesAndMovesNeverWriteIntoAnotherName) {
  put("keep.txt", "keep");
  fs::create_hard_link(host("keep.txt"), host("~!~.ARC"));
  put("target.txt", "target");
  fs::create_symlink(host("target.txt"), host("out.arc"));
  PosixFileSystem fs;
  EXPECT_EQ(fs.look_at_name("C:\\OUT.ARC").replaceable, ELOOP);
  EXPECT_EQ(fs.look_at_name("C:\\KEEP.TXT").replaceable, 0);
  EXPECT_EQ(fs.look_at_name("C:\\NONE.ARC").replaceable, 0);
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.create_new("C:\\~!~.ARC", file, NewFile::owner_only), 0);
  const std::string_view bytes = "new";
  ASSERT_EQ(file->write({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}), 0);
  EXPECT_EQ(contents("keep.txt"), "keep");
  EXPECT_EQ(fs::hard_link_count(host("keep.txt")), 1u);
  EXPECT_EQ(fs::status(host("~!~.ARC")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(fs.move_over(*file, "C:\\OUT.ARC"), 0);
  EXPECT_FALSE(fs::is_symlink(host("out.arc")));
  EXPECT_EQ(contents("out.arc"), "new");
  EXPECT_EQ(contents("target.txt"), "target");
  EXPECT_FALSE(fs::exists(host("~!~.ARC")));
}

// An unnamed file shows nowhere until it takes a name, and one closed without a name leaves
// nothing. It takes only a free name: whatever stands at the name (a file, a link, even a
// dangling one, a folder) stays as it was, and the file stays unnamed, to take another.
TEST_F(PosixFileSystemTest, AnUnnamedFileTakesOnlyAFreeName) {
  put("other.arc", "other");
  fs::create_symlink(host("other.arc"), host("soft.arc"));
  fs::create_symlink(host("nowhere"), host("dangle.arc"));
  fs::create_directory(host("sub"));
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = entries();
  PosixFileSystem fs;
  std::unique_ptr<File> file;
  const int made = fs.create_unnamed("C:\\", file, NewFile::ordinary);
  if (made == EOPNOTSUPP) GTEST_SKIP() << "no unnamed files on this file system";
  ASSERT_EQ(made, 0);
  const std::string_view bytes = "new";
  ASSERT_EQ(file->write({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}), 0);
  EXPECT_EQ(entries(), before);
  for (const char* taken : {"C:\\OTHER.ARC", "C:\\SOFT.ARC", "C:\\DANGLE.ARC", "C:\\SUB"}) {
    SCOPED_TRACE(taken);
    EXPECT_EQ(fs.take_free_name(*file, taken), kNameTaken);
  }
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(contents("other.arc"), "other");
  EXPECT_EQ(fs::read_symlink(host("dangle.arc")), host("nowhere"));
  ASSERT_EQ(fs.take_free_name(*file, "C:\\NEW.ARC"), 0);
  EXPECT_EQ(contents("NEW.ARC"), "new");
  EXPECT_EQ(fs::hard_link_count(host("NEW.ARC")), 1u);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(host("NEW.ARC")).permissions()), 0666 & ~mask);
  ASSERT_EQ(file->close(), 0);
  // The name found in a search at once, as any new file's.
  EXPECT_EQ(found(fs, "C:\\NEW.ARC", 0), (std::vector<std::string>{"NEW.ARC 32"}));

  std::unique_ptr<File> dropped;
  ASSERT_EQ(fs.create_unnamed("C:\\", dropped, NewFile::owner_only), 0);
  ASSERT_EQ(dropped->write({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}), 0);
  EXPECT_EQ(fs.discard(*dropped), 0);
  dropped.reset();
  std::vector<std::string> after = before;
  after.emplace_back("NEW.ARC");
  std::sort(after.begin(), after.end());
  EXPECT_EQ(entries(), after);
}

// New files hold their folder's own descriptor, not a copy: once the folder is open, each new file
// of every kind, placed or discarded, leaves no descriptor behind (a run of /I makes thousands).
TEST_F(PosixFileSystemTest, NewFilesLeaveNoDescriptorOpen) {
  const auto open_descriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  PosixFileSystem fs;
  int named = 0;
  const auto round = [&] {
    std::unique_ptr<File> file;
    for (const bool unnamed : {true, false}) {
      for (const bool placed : {true, false}) {
        const int made = unnamed ? fs.create_unnamed("C:\\", file, NewFile::ordinary)
                                 : fs.create_temporary("C:\\", file, NewFile::ordinary);
        if (unnamed && made == EOPNOTSUPP) continue;
        ASSERT_EQ(made, 0);
        const std::string name = "C:\\N" + std::to_string(++named) + ".ARC";
        if (placed) {
          ASSERT_EQ(unnamed ? fs.take_free_name(*file, name) : fs.move_over(*file, name), 0);
        } else {
          ASSERT_EQ(fs.discard(*file), 0);
        }
        ASSERT_EQ(file->close(), 0);
        file.reset();
      }
    }
  };
  round();
  const auto before = open_descriptors();
  for (int k = 0; k < 50; ++k) round();
  EXPECT_EQ(open_descriptors(), before);
}

// Room set aside for more than is written never shows: the file holds what was written, no more.
TEST_F(PosixFileSystemTest, RoomSetAsideKeepsTheSize) {
  PosixFileSystem fs;
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.create_new("C:\\NEW.ARC", file, NewFile::ordinary), 0);
  file->reserve(int64_t{1} << 20);
  const std::string_view bytes = "new";
  ASSERT_EQ(file->write({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}), 0);
  int64_t size = 0;
  ASSERT_EQ(file->size(size), 0);
  EXPECT_EQ(size, 3);
  ASSERT_EQ(file->close(), 0);
  EXPECT_EQ(contents("NEW.ARC"), "new");
}

// One look at a name tells whether a new file may take it and which file it leads to: a hard
// link and a symbolic link lead to their file (the link itself is never replaceable), a dangling
// link and a missing name to none.
TEST_F(PosixFileSystemTest, ALookAtANameTellsWhatMayBeReplacedAndWhereItLeads) {
  put("data.arc", "data");
  put("sub/x", "");
  put("locked.arc", "");
  fs::permissions(host("locked.arc"), fs::perms::owner_read);
  fs::create_hard_link(host("data.arc"), host("hard.arc"));
  fs::create_symlink(host("data.arc"), host("soft.arc"));
  fs::create_symlink(host("nowhere"), host("dangle.arc"));
  ASSERT_EQ(mkfifo(host("pipe.arc").c_str(), 0644), 0);
  PosixFileSystem fs;
  FileId data;
  ASSERT_EQ(fs.file_id("C:\\DATA.ARC", data), 0);
  struct Case {
    const char* name;
    int replaceable;
    bool leads_to_data;
    bool leads_anywhere;
    bool free = false;
  };
  for (const Case& c :
       {Case{"C:\\DATA.ARC", 0, true, true}, Case{"C:\\HARD.ARC", 0, true, true},
        Case{"C:\\SOFT.ARC", ELOOP, true, true}, Case{"C:\\DANGLE.ARC", ELOOP, false, false},
        Case{"C:\\PIPE.ARC", EACCES, false, true}, Case{"C:\\LOCKED.ARC", EACCES, false, true},
        Case{"C:\\SUB", EISDIR, false, true}, Case{"C:\\NONE.ARC", 0, false, false, true},
        Case{"C:\\MISSING\\X.ARC", ENOENT, false, false}}) {
    SCOPED_TRACE(c.name);
    const NameTarget target = fs.look_at_name(c.name);
    EXPECT_EQ(target.replaceable, c.replaceable);
    EXPECT_EQ(target.file == data, c.leads_to_data);
    EXPECT_EQ(target.file.has_value(), c.leads_anywhere);
    EXPECT_EQ(target.free, c.free);
  }
}

// Locks follow the file, not the name: two opens of one file exclude each other as two runs
// would, also when one of them may only read; ids tell whether a name still leads to the file that
// was locked.
TEST_F(PosixFileSystemTest, LocksAndIdsBelongToTheFile) {
  put("a.arc", "a");
  put("b.arc", "b");
  PosixFileSystem fs;
  std::unique_ptr<File> first;
  std::unique_ptr<File> second;
  ASSERT_EQ(fs.open("C:\\A.ARC", first), 0);
  ASSERT_EQ(fs.open_read_only("C:\\A.ARC", second), 0);
  ASSERT_EQ(first->lock(LockKind::shared), 0);
  EXPECT_EQ(second->lock(LockKind::shared), 0);
  std::unique_ptr<File> third;
  ASSERT_EQ(fs.open("C:\\A.ARC", third), 0);
  EXPECT_EQ(third->lock(LockKind::exclusive), kBusy);
  FileId opened;
  FileId named;
  ASSERT_EQ(first->id(opened), 0);
  ASSERT_EQ(fs.file_id("C:\\A.ARC", named), 0);
  EXPECT_EQ(opened, named);
  const std::unique_ptr<File> replacing = made(fs, "C:\\B.ARC", "b");
  ASSERT_EQ(fs.replace(*replacing, "C:\\A.ARC"), 0);
  ASSERT_EQ(fs.file_id("C:\\A.ARC", named), 0);
  EXPECT_FALSE(opened == named);
  FileMode mode;
  ASSERT_EQ(first->mode(mode), 0);
  mode.permissions = 0640;
  ASSERT_EQ(third->set_mode(mode), 0);
  FileMode changed;
  ASSERT_EQ(first->mode(changed), 0);
  EXPECT_EQ(changed.permissions, 0640u);
  EXPECT_EQ(changed.owner, mode.owner);
  std::unique_ptr<DirectoryLock> directory;
  ASSERT_EQ(fs.lock_directory("C:\\", directory), 0);
  EXPECT_EQ(directory->sync(), 0);
  // A directory is held alone: one that does not wait is told at once that another holds it.
  std::unique_ptr<DirectoryLock> again;
  EXPECT_EQ(fs.try_lock_directory("C:\\", again), kBusy);
  directory.reset();
  EXPECT_EQ(fs.try_lock_directory("C:\\", again), 0);
}

}  // namespace
}  // namespace korvelin
