// The keys of the written members and their sort, which finds the members a later member replaced.
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "folder_paths.h"
#include "platform_names.h"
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
    NoteWritten(written, index, (folders + "file" + std::to_string(index % 100)).c_str(), nullptr);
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

struct SpellingCase {
  const char* fileName;       // UTF-8, made into the member's bytes in the running code page
  const char* otherSpelling;  // the same name as a file call may be given it
  bool sameOnWindows;
  bool sameOnPosix;
};

// A member keyed from the form its name was read in (on Windows the UTF-16 form the code page made) and
// a name keyed from its UTF-8 text are one key wherever the system takes them for one file: a file met
// again by its own name, or the members a later one replaced, are found whichever way each was keyed.
TEST(WrittenEntriesTest, AMemberKeyedFromItsReadFormIsFoundByEverySpellingOfItsFile) {
  const SpellingCase cases[] = {
      {u8"\u00C9t\u00E9/\u00D1ame.txt", u8"\u00E9t\u00E9/\u00F1AME.TXT", true, false},
      {u8"\u00C9t\u00E9/\u00D1ame.txt", u8"./\u00C9t\u00E9//\u00D1ame.txt", true, true},
      {"Folder/File.txt", "folder\\file.txt. ", true, false},
      {"Folder/File.txt", "Folder/File.txt2", false, false},
  };
  bool windowsNames = UsesWindowsNames();
  for (const SpellingCase& spelling : cases) {
    SCOPED_TRACE(spelling.otherSpelling);
    char member[kPathBufferSize];
    size_t memberLength = 0;
    ASSERT_EQ(FileNameToMemberName(spelling.fileName, member, sizeof member, &memberLength), 0);
    char fileName[kPathBufferSize];
    SystemName systemName;
    ASSERT_EQ(MemberNameToFileName(member, memberLength, fileName, sizeof fileName, &systemName), 0);
    EXPECT_STREQ(fileName, spelling.fileName);
    EXPECT_EQ(systemName.made, windowsNames) << "Windows keeps the form it made; POSIX makes none";
    bool same = windowsNames ? spelling.sameOnWindows : spelling.sameOnPosix;
    WrittenEntries written = MakeWrittenEntries(2);
    ASSERT_NE(written.entryIndexes, nullptr);
    NoteWritten(written, 0, fileName, &systemName);
    EXPECT_EQ(WasWritten(written, spelling.otherSpelling), same);
    NoteWritten(written, 1, spelling.otherSpelling, nullptr);
    // On POSIX, names apart by letter case alone would ask a folder whether its volume folds them.
    if (windowsNames || same) {
      EXPECT_EQ(ReplacedEntries(written), same ? std::vector<uint32_t>{0} : std::vector<uint32_t>{});
    }
    ReleaseWrittenEntries(written);
  }
}

}  // namespace
