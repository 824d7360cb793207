#include "host/found_names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace korvelin {
namespace {

using Found = std::vector<std::pair<std::string, uint8_t>>;

Found entries_of(const FoundNames& names, size_t from = 0) {
  Found found;
  for (size_t at = from; at < names.end(); at = names.next(at)) {
    found.emplace_back(names.name(at), names.attributes(at));
  }
  return found;
}

// Names copied and names shared from two directories' buffers, mixed as searches add them: the
// filter keeps every kept name readable from its own buffer, also once the buffers' owners have
// let them go and one of them has grown (and moved) since.
TEST(FoundNamesTest, SharedAndCopiedNamesStayReadableThroughTheFilter) {
  // Each name with its length before it, as a listing keeps them.
  auto first = std::make_shared<std::string>(
      "x\x05"
      "A.ARC\x05"
      "B.ARC\x02yy");
  auto second = std::make_shared<std::string>(
      "\x04"
      "DIR1\x04"
      "DIR2");
  FoundNames names;
  names.add("KEEP.ME", 0x20);
  const size_t from = names.end();
  names.add(".", 0x10);
  names.add_shared(first, 2, 0x20);
  names.add_shared(first, 8, 0x21);
  names.add("..", 0x10);
  names.add_shared(second, 1, 0x10);
  names.add_shared(second, 6, 0x10);
  names.add_shared(first, 14, 0x20);
  const std::weak_ptr<std::string> second_alive = second;
  first->append(1000, 'z');  // grows the buffer: places still hold
  first.reset();
  second.reset();
  EXPECT_EQ(entries_of(names, from), (Found{{".", 0x10},
                                            {"A.ARC", 0x20},
                                            {"B.ARC", 0x21},
                                            {"..", 0x10},
                                            {"DIR1", 0x10},
                                            {"DIR2", 0x10},
                                            {"yy", 0x20}}));
  names.keep_if(from, [](std::string_view name, uint8_t) {
    return name != "." && name != ".." && name != "A.ARC" && name != "DIR1";
  });
  EXPECT_EQ(entries_of(names),
            (Found{{"KEEP.ME", 0x20}, {"B.ARC", 0x21}, {"DIR2", 0x10}, {"yy", 0x20}}));
  // The names of a buffer that no entry holds any more are let go with it.
  names.keep_if(from, [](std::string_view name, uint8_t) { return name != "DIR2"; });
  EXPECT_TRUE(second_alive.expired());
  EXPECT_EQ(entries_of(names), (Found{{"KEEP.ME", 0x20}, {"B.ARC", 0x21}, {"yy", 0x20}}));
  names.keep_if(from, [](std::string_view, uint8_t) { return false; });
  EXPECT_EQ(entries_of(names), (Found{{"KEEP.ME", 0x20}}));
  names.add_shared(std::make_shared<const std::string>("\x05"
                                                       "C.ARC"),
                   1, 0x20);
  EXPECT_EQ(entries_of(names), (Found{{"KEEP.ME", 0x20}, {"C.ARC", 0x20}}));
}

// A large folder's entries, whose names all lie in its listing, are sorted where they lie; equal
// names keep the order they were added in. A copied name, or a second buffer, makes entries of
// other sizes, which that sort does not take.
TEST(FoundNamesTest, EntriesOfOneBufferSortWhereTheyLie) {
  auto listing = std::make_shared<const std::string>(
      "\x05"
      "B.ARC\x01"
      "A\x05"
      "B.ARC\x06"
      "AB.ARC");
  FoundNames names;
  names.add_shared(listing, 1, 1);
  names.add_shared(listing, 7, 2);
  names.add_shared(listing, 9, 3);
  names.add_shared(listing, 15, 4);
  ASSERT_EQ(names.shared_count_from(0), 4U);
  names.sort_shared(0, [](std::string_view a, std::string_view b) { return a.compare(b); });
  EXPECT_EQ(entries_of(names), (Found{{"A", 2}, {"AB.ARC", 4}, {"B.ARC", 1}, {"B.ARC", 3}}));
  EXPECT_EQ(names.name(FoundNames::shared_place(0, 1)), "AB.ARC");

  FoundNames mixed = names;
  mixed.add("C.ARC", 5);
  EXPECT_EQ(mixed.shared_count_from(0), 0U);
  FoundNames two = names;
  two.add_shared(std::make_shared<const std::string>("\x01Z"), 1, 6);
  EXPECT_EQ(two.shared_count_from(0), 0U);
  EXPECT_EQ(FoundNames().shared_count_from(0), 0U);
}

}  // namespace
}  // namespace korvelin
