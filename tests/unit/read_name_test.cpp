// A name read once for the file calls: given as an entry's bytes or as a file's name, the other form made
// beside it and the name rule's verdict on the file name, or on the bytes where there is none.
#include <gtest/gtest.h>

#include <string>

#include "read_name.h"

namespace {

struct ReadCase {
  const char* what;
  std::string name;
  NameGiven given;
  bool hasFileName;
  bool hasEntryName;
  NameVerdict verdict;
};

TEST(ReadNameBothWays, MakesTheOtherFormAndJudgesTheName) {
  const std::string tooLong(kPathBufferSize + 10, 'a');
  const ReadCase cases[] = {
      {"an entry's bytes", "tex/grass.dds", kGivenEntryName, true, true, kNameSafe},
      {"a file's name", "tex/grass.dds", kGivenFileName, true, true, kNameSafe},
      {"an entry that leaves the folder", "../up.txt", kGivenEntryName, true, true, kNameLeavesFolder},
      {"a file name that ends in a separator", "tex/", kGivenFileName, true, true, kNameEmpty},
      {"the order list, as an entry", "00_OrderList.txt", kGivenEntryName, true, true, kNameIsOrderList},
      {"a line end in a file name", "a\nb", kGivenFileName, true, true, kNameHasLineEnd},
      // No file name: too long for one, so the verdict is the bytes', and no entry is made from it.
      {"a file name too long to hold", tooLong, kGivenFileName, false, false, kNameSafe},
      {"too long, and leaving the folder", "../" + tooLong, kGivenFileName, false, false, kNameLeavesFolder},
  };
  for (const ReadCase& row : cases) {
    ReadName read;
    ReadNameBothWays(row.name.data(), row.name.size(), row.given, &read);
    EXPECT_EQ(read.hasFileName, row.hasFileName) << row.what;
    EXPECT_EQ(read.hasEntryName, row.hasEntryName) << row.what;
    EXPECT_EQ(read.verdict, row.verdict) << row.what;
    if (row.hasFileName) {
      EXPECT_EQ(std::string(read.fileName), row.name) << row.what << ": ASCII reads the same";
    }
    if (row.hasEntryName) {
      EXPECT_EQ(std::string(read.entryName, read.entryNameLength), row.name) << row.what;
    }
    if (row.given == kGivenEntryName) {
      EXPECT_EQ(read.entryName, row.name.data()) << row.what << ": the entry's own bytes, not a copy";
    } else {
      EXPECT_FALSE(read.systemName.made) << row.what << ": a file's name is the system's already";
    }
  }
}

}  // namespace
