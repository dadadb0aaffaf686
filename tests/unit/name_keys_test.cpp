// Which names are one file, as both programs decide it: the sort that stands one file's names together in
// their order, the marks between them, the letter-case twins, and the look-up of a key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "name_keys.h"

namespace {

// Member names, keyed on demand as the packer keys its lines.
const char* KeyOfName(const void* names, uint32_t position, char* room) {
  const std::string& name = (*static_cast<const std::vector<std::string>*>(names))[position];
  MemberNameKeyOf({name.data(), name.size()}, room);
  return room;
}

// The positions of each file's names, in sorted order, one group per file.
std::vector<std::vector<uint32_t>> Groups(const std::vector<std::string>& names, bool folded) {
  std::vector<uint32_t> order(names.size());
  for (uint32_t index = 0; index < order.size(); ++index) order[index] = index;
  EXPECT_EQ(SortByNameKey({KeyOfName, &names}, folded, order.data(), order.size()), 0);
  std::vector<std::vector<uint32_t>> groups;
  bool sameAsAbove = false;
  for (uint32_t marked : order) {
    if (!sameAsAbove) groups.push_back({});
    groups.back().push_back(marked & ~kSameFileAsNext);
    sameAsAbove = (marked & kSameFileAsNext) != 0;
  }
  std::sort(groups.begin(), groups.end());
  return groups;
}

struct GroupCase {
  const char* name;
  std::vector<std::string> names;
  bool folded;
  std::vector<std::vector<uint32_t>> windowsGroups;  // as Windows takes names: letter case aside
  std::vector<std::vector<uint32_t>> posixGroups;
};

TEST(NameKeys, TheNamesOfOneFileStandTogetherInTheirOrder) {
  const GroupCase cases[] = {
      {"one name three times", {"a.txt", "b.txt", "a.txt", "a.txt"}, false, {{0, 2, 3}, {1}}, {{0, 2, 3}, {1}}},
      {"a name and its spelling with ./", {"./a.txt", "a.txt", "c.txt"}, false, {{0, 1}, {2}}, {{0, 1}, {2}}},
      {"letter case, kept apart", {"a.txt", "A.TXT", "b.txt"}, false, {{0, 1}, {2}}, {{0}, {1}, {2}}},
      // é and É in UTF-8; on Windows the code page reads those bytes as other characters, not of one letter.
      {"letter case, folded",
       {"a.txt", "A.TXT", "\xC3\xA9.txt", "\xC3\x89.TXT"},
       true,
       {{0, 1}, {2}, {3}},
       {{0, 1}, {2, 3}}},
      {"no names", {}, false, {}, {}},
  };
  for (const GroupCase& row : cases) {
    EXPECT_EQ(Groups(row.names, row.folded), UsesWindowsNames() ? row.windowsGroups : row.posixGroups) << row.name;
  }
}

// Twins are names that a folded sort takes for one file and the plain one does not: then the volume must
// be asked.
TEST(NameKeys, LetterCaseTwinsAreFoundOnlyWhereLetterCaseAloneSetsNamesApart) {
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {{"a.txt", "a.txt", "./b.txt", "b.txt"}, false},
      {{"a.txt", "b.txt", "A.TXT"}, !UsesWindowsNames()},  // Windows compares letter case aside already
  };
  for (const auto& row : cases) {
    std::vector<uint32_t> order(row.first.size());
    for (uint32_t index = 0; index < order.size(); ++index) order[index] = index;
    ASSERT_EQ(SortByNameKey({KeyOfName, &row.first}, true, order.data(), order.size()), 0);
    EXPECT_EQ(AnyLetterCaseTwins({KeyOfName, &row.first}, order.data(), order.size()), row.second) << row.first[0];
  }
}

// The look-up finds the first name of a key's file, in their order, and nothing for a key no name has.
TEST(NameKeys, AKeyIsFoundAtTheFirstNameOfItsFile) {
  const std::vector<std::string> names = {"z.bin", "a.txt", "m/n.dds", "a.txt", "./m/n.dds", "q"};
  std::vector<uint32_t> order(names.size());
  for (uint32_t index = 0; index < order.size(); ++index) order[index] = index;
  ASSERT_EQ(SortByNameKey({KeyOfName, &names}, false, order.data(), order.size()), 0);
  const std::vector<std::pair<std::string, uint32_t>> sought = {{"a.txt", 1}, {"m/n.dds", 2}, {"z.bin", 0}, {"q", 5}};
  for (const auto& row : sought) {
    char key[kMemberKeySize];
    MemberNameKeyOf({row.first.data(), row.first.size()}, key);
    size_t position = FirstOfNameKey({KeyOfName, &names}, false, order.data(), order.size(), key);
    ASSERT_LT(position, order.size()) << row.first;
    EXPECT_EQ(order[position] & ~kSameFileAsNext, row.second) << row.first;
  }
  char missing[kMemberKeySize];
  MemberNameKeyOf({"b.txt", 5}, missing);
  EXPECT_EQ(FirstOfNameKey({KeyOfName, &names}, false, order.data(), order.size(), missing), order.size());
  char folded[kMemberKeySize];
  MemberNameKeyOf({"A.TXT", 5}, folded);
  for (uint32_t index = 0; index < order.size(); ++index) order[index] = index;
  ASSERT_EQ(SortByNameKey({KeyOfName, &names}, true, order.data(), order.size()), 0);
  size_t position = FirstOfNameKey({KeyOfName, &names}, true, order.data(), order.size(), folded);
  ASSERT_LT(position, order.size());
  EXPECT_EQ(order[position] & ~kSameFileAsNext, 1u) << "folded, A.TXT finds a.txt";
}

}  // namespace
