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

}  // namespace
}  // namespace korvelin
