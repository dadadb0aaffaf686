// The keys of the written members and their sort, which finds the members a later member replaced.
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "written_entries.h"

namespace {

// The entries a later noted entry of the same file replaced, in archive order.
std::vector<uint32_t> ReplacedEntries(const WrittenEntries& written) {
  std::vector<uint32_t> replaced;
  uint32_t* order = SortByFileName(written, nullptr);  // no names differ in letter case alone: no call
  if (order == nullptr) return {0xFFFFFFFF};
  for (uint32_t position = 0; position < written.count; ++position) {
    if ((order[position] & kSameFileAsNext) != 0) {
      replaced.push_back(written.entryIndexes[order[position] & ~kSameFileAsNext]);
    }
  }
  free(order);
  std::sort(replaced.begin(), replaced.end());
  return replaced;
}

// A file's own name, the long form of a short name, may run far past any member name, and so may every
// member's: the keys take the room they need, names that differ only at their end stay apart, and each
// file written is found again by any of its spellings.
TEST(WrittenEntriesTest, OwnNamesLongerThanMemberNamesAreKeyedWholeAndFoundAgain) {
  std::string folders;
  for (char level = 'a'; level < 'a' + 12; ++level) folders += std::string(60, level) + "/";
  const uint32_t entryCount = 300;
  WrittenEntries written = MakeWrittenEntries(entryCount);
  ASSERT_NE(written.entryIndexes, nullptr);
  for (uint32_t index = 0; index < entryCount; ++index) {
    NoteWritten(written, index, (folders + "file" + std::to_string(index % 100)).c_str());
  }
  ASSERT_NE(written.entryIndexes, nullptr);
  EXPECT_EQ(written.count, entryCount);
  std::vector<uint32_t> wanted;
  for (uint32_t index = 0; index < 200; ++index) wanted.push_back(index);  // each file's last is 200 to 299
  EXPECT_EQ(ReplacedEntries(written), wanted);
  EXPECT_TRUE(WasWritten(written, (folders + "file99").c_str()));
  EXPECT_TRUE(WasWritten(written, ("./" + folders + "/file7").c_str())) << "another spelling of one file";
  EXPECT_FALSE(WasWritten(written, (folders + "file100").c_str()));
  EXPECT_FALSE(WasWritten(written, (folders + "file").c_str()));
  ReleaseWrittenEntries(written);
}

}  // namespace
