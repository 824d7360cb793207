/*
 * Three steps of naming are tested apart: forming a name from neighbouring members, replacing
 * unsuitable characters, and settling clashes. The first runs over whole lists, because a name
 * depends on the next member and on a counter kept between calls. Clashes are tested on one shared
 * object, where earlier claims decide later ones.
 */
#include "writer/member_output_name.h"

#include <gtest/gtest.h>

#include <vector>

#include "writer/safe_output_name.h"
#include "writer/used_output_names.h"

namespace korvelin {
namespace {

// The output names of a catalogue, in order, the way the writer forms them.
std::vector<std::string> names_for(const std::vector<std::string>& members) {
  std::vector<std::string> outputs;
  // Has to live across the whole loop, since it is what numbers the members of a run.
  uint16_t counter = 1;
  for (size_t i = 0; i < members.size(); ++i) {
    // The last member is given an empty successor, whose empty stem cannot match a real one, so a
    // run still open ends there.
    const std::string next = i + 1 < members.size() ? members[i + 1] : "";
    std::string output;
    member_output_name(members[i], next, output, counter);
    outputs.push_back(output);
  }
  return outputs;
}

// Adds the byte as a separate piece: inside a literal, the escape \xE0 would take following hex
// digits such as 00 as part of itself.
std::string a(const std::string& before, const std::string& after) {
  return before + kAlpha + after;
}

TEST(MemberOutputName, FollowsTheFourRulesInOrder) {
  struct Case {
    std::vector<std::string> members;
    std::vector<std::string> outputs;
  };
  // In the first case PROG.COM and PROG.DOC each see their stem again and take 01 and 02. PROG.EXE
  // sees LIB. but finds the counter at 3, so it takes 03 and resets it to 1, and LIB.C then gets
  // 00.
  const std::vector<Case> cases = {
      {{"READ.ME", "PROG.COM", "PROG.DOC", "PROG.EXE", "LIB.C", "MAKEFILE", "NOTES.TXT"},
       {a("READ.", "00"), a("PROG.", "01"), a("PROG.", "02"), a("PROG.", "03"), a("LIB.", "00"),
        a("MAKEFILE.", "0"), a("NOTES.", "00")}},
      {{"A.1", "A.2"}, {a("A.", "01"), a("A.", "02")}},  // the last one ends the run
      {{"B.1", "A.1", "C.1"}, {a("B.", "00"), a("A.", "00"), a("C.", "00")}},
      {{"A.1", "MAKEFILE", "A.2"}, {a("A.", "00"), a("MAKEFILE.", "0"), a("A.", "00")}},
      {{"X.1", "X.2", "NODOT", "X.3"},
       {a("X.", "01"), a("X.", "02"), a("NODOT.", "0"), a("X.", "00")}},
      {{"a.1", "A.2"}, {a("a.", "00"), a("A.", "00")}},        // stems compare exactly
      {{"V1.2.3", "V1.9"}, {a("V1.", "01"), a("V1.", "02")}},  // the stem ends at the first dot
  };
  for (const Case& c : cases) EXPECT_EQ(names_for(c.members), c.outputs) << c.members[0];
}

TEST(MemberOutputName, ThreeDigitsFromTheHundredthOfARun) {
  // The first 100 names come from the matching-stem branch, and the last from the branch that
  // closes a run.
  const std::vector<std::string> members(101, "SAME.X");
  const std::vector<std::string> outputs = names_for(members);
  EXPECT_EQ(outputs[98], a("SAME.", "99"));
  EXPECT_EQ(outputs[99], a("SAME.", "100"));
  EXPECT_EQ(outputs[100], a("SAME.", "101"));
}

TEST(SafeOutputName, ReplacesWhatCouldLeaveTheDirectory) {
  // Dots stay and only the separators change, which is enough to make a single file name of the
  // path.
  EXPECT_EQ(safe_output_name(a("..\\..\\EVIL.", "0")), a(".._.._EVIL.", "0"));
  EXPECT_EQ(safe_output_name("A/B:C*D?E\"F<G>H|I+J,K;L=M[N]O P\tQ"),
            "A_B_C_D_E_F_G_H_I_J_K_L_M_N_O_P_Q");
  EXPECT_EQ(safe_output_name(a("lower.", "00")), a("lower.", "00"));
}

TEST(UsedOutputNames, AClashTakesTheNextFreeNumberOfTheStem) {
  // The claims build on each other: by the third one both 00 and 01 are taken for this stem, so it
  // moves on to 02.
  UsedOutputNames used;
  EXPECT_EQ(used.claim(a("A.", "00")), a("A.", "00"));
  EXPECT_EQ(used.claim(a("A.", "01")), a("A.", "01"));
  EXPECT_EQ(used.claim(a("a.", "00")), a("a.", "02"));  // the file system ignores case
  EXPECT_EQ(used.claim(a("MAKEFILE.", "0")), a("MAKEFILE.", "0"));
  EXPECT_EQ(used.claim(a("MAKEFILE.", "0")), a("MAKEFILE.", "1"));
  EXPECT_EQ(used.claim(a("S.", "99")), a("S.", "99"));
  EXPECT_EQ(used.claim(a("S.", "99")), a("S.", "100"));
}

}  // namespace
}  // namespace korvelin
