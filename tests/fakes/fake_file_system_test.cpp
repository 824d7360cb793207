/*
 * Pins down how FakeFileSystem behaves, so that tests built on it can rely on it. Each test makes
 * its own file system, fills it with the add_ calls, then checks result codes, names, contents and
 * counters. Searches and opens return 0 on success and hand their results back through reference
 * arguments, so one vector or file pointer serves several calls in turn. Failures are planted by
 * path, and fs.effects keeps a record of changes made through the interface.
 */
#include "fakes/fake_file_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>

namespace korvelin {
namespace {

// Keeps the entries' order, so comparing the result checks the order of a search as well as what
// it found.
std::vector<std::string> names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> result;
  result.reserve(entries.size());
  for (const DirEntry& entry : entries) result.push_back(entry.name);
  return result;
}

TEST(FakeFileSystem, SearchAdmitsByMaskInCreationOrder) {
  FakeFileSystem fs;
  fs.add_file("C:\\ARCS\\B.ARC", "b");
  fs.add_file("C:\\ARCS\\A.ARC", "a", 0, kAttrArchive | kAttrHidden);
  fs.add_directory("C:\\ARCS\\OLD.ARC");
  // Adding a file also makes its parent directory: SUB turns up in the *.* search below, while
  // X.ARC inside it is never found.
  fs.add_file("C:\\ARCS\\SUB\\X.ARC", "x");
  std::vector<DirEntry> found;
  ASSERT_EQ(fs.search("C:\\ARCS\\*.ARC", kAttrAll, found), 0);
  EXPECT_EQ(names(found), (std::vector<std::string>{"B.ARC", "A.ARC", "OLD.ARC"}));
  // Each search replaces what the vector held. With mask 0 the hidden A.ARC and the directory
  // OLD.ARC drop out.
  ASSERT_EQ(fs.search("C:\\ARCS\\*.ARC", 0, found), 0);
  EXPECT_EQ(names(found), (std::vector<std::string>{"B.ARC"}));
  // The directory bit adds directories to the ordinary files instead of asking for directories
  // alone, so B.ARC stays and hidden A.ARC does not. SUB shows that *.* also matches a name
  // without a dot.
  ASSERT_EQ(fs.search("C:\\ARCS\\*.*", kAttrDirectory, found), 0);
  EXPECT_EQ(names(found), (std::vector<std::string>{".", "..", "B.ARC", "OLD.ARC", "SUB"}));
  // Index 2 is B.ARC, after the two dot entries; its content "b" is one byte.
  EXPECT_EQ(found[2].size, 1);
  // A name without wildcards finds only itself, as on the host: no cut to 8.3 fields.
  for (const char* longer : {"C:\\ARCS\\B.ARCX", "C:\\ARCS\\B.ARC.X", "C:\\ARCS\\B.ARC "}) {
    // Finding nothing is not an error: the search returns 0 and leaves the vector empty.
    ASSERT_EQ(fs.search(longer, kAttrAll, found), 0);
    EXPECT_TRUE(found.empty()) << longer;
  }
  ASSERT_EQ(fs.search("C:\\ARCS\\B.ARC", kAttrAll, found), 0);
  EXPECT_EQ(names(found), (std::vector<std::string>{"B.ARC"}));
}

// As on the host, searches and opens match the letters above 127 that have both cases either
// way, directories included; the names found are the entries' own. The host names of entries
// are their DOS names unless set.
TEST(FakeFileSystem, SearchesAndOpensMatchEitherCaseOfLettersAbove127) {
  FakeFileSystem fs;
  // The literals are split after each \x escape because B and E are hex digits and would be read
  // as part of it. The directory is stored with the upper-case letter (9A), the file with the
  // lower-case one (81); the queries below swap both.
  fs.add_file(
      "C:\\\x9A"
      "BER\\\x81"
      "BERSI~1.ARC",
      "a");  // C:\ÜBER\üBERSI~1.ARC
  fs.set_host_name(
      "C:\\\x9A"
      "BER\\\x81"
      "BERSI~1.ARC",
      "übersicht.arc");
  std::vector<DirEntry> found;
  ASSERT_EQ(fs.search("C:\\\x81"
                      "BER\\\x9A"
                      "BERSI~1.ARC",
                      kAttrAll, found),
            0);
  EXPECT_EQ(names(found), (std::vector<std::string>{"\x81"
                                                    "BERSI~1.ARC"}));
  // The pattern is the letter 9A followed by *.*, so the dot entries do not match, and case is
  // matched in front of a wildcard too.
  ASSERT_EQ(fs.search("C:\\\x81"
                      "BER\\\x9A"
                      "*.*",
                      kAttrAll, found),
            0);
  EXPECT_EQ(names(found), (std::vector<std::string>{"\x81"
                                                    "BERSI~1.ARC"}));
  std::unique_ptr<File> file;
  EXPECT_EQ(fs.open_read_only("C:\\\x81"
                              "BER\\\x9A"
                              "BERSI~1.ARC",
                              file),
            0);
  EXPECT_EQ(fs.attributes("C:\\\x81"
                          "BER"),
            kAttrDirectory);
  // Only case is levelled: a plain U does not stand for the accented letter.
  EXPECT_EQ(fs.open_read_only("C:\\UBER\\UBERSI~1.ARC", file), ENOENT);
  // The drive letter becomes the first directory of the host path. The rest comes from the
  // entries, not from the spelling asked for; the directory had no host name set, so its DOS name
  // appears in UTF-8.
  EXPECT_EQ(fs.host_path_of("C:\\\x81"
                            "BER\\\x9A"
                            "BERSI~1.ARC"),
            std::optional<std::string>("/C/ÜBER/übersicht.arc"));
  std::vector<NamedEntry> entries;
  ASSERT_EQ(fs.list_names("C:\\\x9A"
                          "BER\\",
                          entries),
            0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].host, "übersicht.arc");
  EXPECT_EQ(entries[0].dos,
            "\x81"
            "BERSI~1.ARC");
}

TEST(FakeFileSystem, LabelComesFirstWithItsDot) {
  FakeFileSystem fs;
  // The label is put in upper case and split after eight characters: "BACKUP D", then "ISK"; the
  // twelfth character, 1, is dropped.
  fs.add_drive('D', 1000, "backup disk1");
  std::vector<DirEntry> found;
  ASSERT_EQ(fs.search("D:\\*.*", kAttrVolumeLabel, found), 0);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0].name, "BACKUP D.ISK");
  EXPECT_EQ(found[0].attributes, kAttrVolumeLabel);
  // The label bit alone asks for the label only; a name it does not match leaves it out.
  fs.add_file("D:\\A.ARC", "a");
  ASSERT_EQ(fs.search("D:\\*.*", kAttrVolumeLabel, found), 0);
  EXPECT_EQ(names(found), (std::vector<std::string>{"BACKUP D.ISK"}));
  ASSERT_EQ(fs.search("D:\\*.ARC", kAttrAll, found), 0);
  EXPECT_EQ(names(found), (std::vector<std::string>{"A.ARC"}));
  // Drives are numbered from A as 1, so 4 is D. Drive A was not added and answers -1.
  EXPECT_EQ(fs.free_space(4), 1000);
  EXPECT_EQ(fs.free_space(1), -1);
}

TEST(FakeFileSystem, FilesWriteCopyAndUseUpFreeSpace) {
  FakeFileSystem fs;
  fs.add_drive('A', 5);
  fs.add_file("C:\\IN.ARC", "0123456789");
  std::unique_ptr<File> in;
  std::unique_ptr<File> out;
  ASSERT_EQ(fs.open("C:\\IN.ARC", in), 0);
  ASSERT_EQ(fs.create_new("A:\\OUT.ARC", out, NewFile::ordinary), 0);
  int64_t copied = 0;
  // Copies 4 bytes from offset 2 of the source, "2345", which leaves 1 of the drive's 5 bytes
  // free.
  EXPECT_EQ(out->copy_from(*in, 2, 4, copied), 0);
  EXPECT_EQ(copied, 4);
  const uint8_t more[] = {'x', 'y'};
  // Two bytes meet one free byte: the x is written and stays in the file, and the result reports
  // the short write.
  EXPECT_EQ(out->write(more), kShortWrite);
  EXPECT_EQ(fs.contents("A:\\OUT.ARC"), "2345x");
  EXPECT_EQ(fs.open_files, 2);
  EXPECT_EQ(out->close(), 0);
  EXPECT_EQ(fs.open_files, 1);
  // The switch also affects files that are already open.
  fs.copy_supported = false;
  EXPECT_EQ(in->copy_from(*in, 0, 1, copied), kCopyUnsupported);
}

TEST(FakeFileSystem, RefusalsAndPlantedFailures) {
  FakeFileSystem fs;
  fs.add_file("C:\\RO.ARC", "r", 0, kAttrArchive | kAttrReadOnly);
  fs.add_special("C:\\FIFO.ARC");
  fs.add_directory("C:\\DIR");
  std::unique_ptr<File> file;
  // Plain open refuses a read-only file, which open_read_only accepts in the next test.
  EXPECT_NE(fs.open("C:\\RO.ARC", file), 0);
  EXPECT_NE(fs.open("C:\\FIFO.ARC", file), 0);
  EXPECT_NE(fs.create_new("C:\\FIFO.ARC", file, NewFile::ordinary), 0);
  // Unlike add_file, create_new does not make a missing parent directory.
  EXPECT_NE(fs.create_new("C:\\NOPE\\X.ARC", file, NewFile::ordinary), 0);
  EXPECT_NE(fs.erase("C:\\RO.ARC"), 0);
  EXPECT_NE(fs.erase("C:\\DIR"), 0);
  // Drive Q has to be added before use, whereas C works here without add_drive.
  EXPECT_NE(fs.create_new("Q:\\X.ARC", file, NewFile::ordinary), 0);
  fs.add_file("C:\\A.ARC", "abc");
  fs.plant_short_read("C:\\A.ARC", 2);
  ASSERT_EQ(fs.open("C:\\A.ARC", file), 0);
  uint8_t buffer[3];
  size_t got = 0;
  // A short read still returns 0; only the count, 2 of the 3 bytes asked for, shows it.
  EXPECT_EQ(file->read_at(0, buffer, got), 0);
  EXPECT_EQ(got, 2u);
  // A failure planted after the open reaches the open file, and its number comes back unchanged.
  fs.plant_failure(FakeOp::read, "C:\\A.ARC", 5);
  EXPECT_EQ(file->read_at(0, buffer, got), 5);
  // Refused calls, reads and the add_ calls leave no record.
  EXPECT_TRUE(fs.effects.empty());
}

TEST(FakeFileSystem, ReadOnlyOpensReadButNeverWrite) {
  FakeFileSystem fs;
  fs.add_file("C:\\RO.ARC", "ro", 0, kAttrArchive | kAttrReadOnly);
  fs.add_special("C:\\FIFO.ARC");
  fs.add_directory("C:\\DIR");
  std::unique_ptr<File> file;
  EXPECT_NE(fs.open_read_only("C:\\FIFO.ARC", file), 0);
  EXPECT_NE(fs.open_read_only("C:\\DIR", file), 0);
  EXPECT_NE(fs.open_read_only("C:\\NONE.ARC", file), 0);
  ASSERT_EQ(fs.open_read_only("C:\\RO.ARC", file), 0);
  uint8_t buffer[2];
  size_t got = 0;
  EXPECT_EQ(file->read_at(0, buffer, got), 0);
  EXPECT_EQ(got, 2u);
  EXPECT_NE(file->write(buffer), 0);
  EXPECT_NE(file->truncate(0), 0);
  EXPECT_EQ(fs.contents("C:\\RO.ARC"), "ro");
  // Only the successful open counts, not the three refused above.
  EXPECT_EQ(fs.opens, 1);
  fs.plant_failure(FakeOp::open, "C:\\RO.ARC", 13);
  EXPECT_EQ(fs.open_read_only("C:\\RO.ARC", file), 13);
}

TEST(FakeFileSystem, ReplaceMovesAndRecords) {
  FakeFileSystem fs;
  fs.set_current_directory("C:\\ARCS");
  fs.add_file("C:\\ARCS\\A.ARC", "old");
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.create_new("C:\\ARCS\\~!~.ARC", file, NewFile::owner_only), 0);
  ASSERT_EQ(file->write(std::span(reinterpret_cast<const uint8_t*>("new"), 3)), 0);
  EXPECT_EQ(fs.replace(*file, "C:\\ARCS\\A.ARC"), 0);
  EXPECT_EQ(fs.contents("C:\\ARCS\\A.ARC"), "new");
  EXPECT_FALSE(fs.exists("C:\\ARCS\\~!~.ARC"));
  // The write between the two steps is not recorded.
  EXPECT_EQ(fs.effects, (std::vector<std::string>{"create C:\\ARCS\\~!~.ARC",
                                                  "replace C:\\ARCS\\~!~.ARC C:\\ARCS\\A.ARC"}));
  EXPECT_EQ(fs.current_directory('C'), "C:\\ARCS");
  // Each drive has its own current directory, the root until one is set.
  EXPECT_EQ(fs.current_directory('D'), "D:\\");
  FileId id;
  ASSERT_EQ(fs.file_id("C:\\ARCS\\A.ARC", id), 0);
  EXPECT_EQ(fs.look_at_name("C:\\ARCS\\A.ARC").file, id);
  // Placed, the file has no temporary name left to discard.
  EXPECT_EQ(fs.discard(*file), 0);
  EXPECT_TRUE(fs.exists("C:\\ARCS\\A.ARC"));
}

// A new file takes its name only while the name it was made under holds it; a temporary file is
// made beside the user's files, never over one, and what a run left unheld goes.
TEST(FakeFileSystem, NewFilesArePlacedOnlyFromTheirOwnName) {
  FakeFileSystem fs;
  fs.add_directory("C:\\OUT");
  fs.add_file("C:\\OUT\\*7", "left by a killed run");
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.create_temporary("C:\\OUT\\", file, NewFile::ordinary), 0);
  EXPECT_FALSE(fs.exists("C:\\OUT\\*7"));
  std::unique_ptr<File> second;
  // The first temporary file survives this call because it is still held, unlike the leftover *7.
  ASSERT_EQ(fs.create_temporary("C:\\OUT\\", second, NewFile::ordinary), 0);
  EXPECT_EQ(fs.paths(),
            (std::vector<std::string>{"C:\\", "C:\\OUT", "C:\\OUT\\*1", "C:\\OUT\\*2"}));
  // The name *1 now belongs to another file, so the held one can neither be placed from it nor,
  // when discarded, remove it.
  fs.add_file("C:\\OUT\\*1", "planted");
  EXPECT_EQ(fs.move_over(*file, "C:\\OUT\\A.ARC"), kNameTaken);
  EXPECT_FALSE(fs.exists("C:\\OUT\\A.ARC"));
  EXPECT_EQ(fs.discard(*file), 0);
  EXPECT_EQ(fs.contents("C:\\OUT\\*1"), "planted");
  EXPECT_EQ(fs.move_over(*second, "C:\\OUT\\B.ARC"), 0);
  EXPECT_TRUE(fs.exists("C:\\OUT\\B.ARC"));
}

}  // namespace
}  // namespace korvelin
