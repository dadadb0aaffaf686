// --add-new: the files below the folder that the list does not name go to its end (or into a new list),
// in the notice's order, before the pack; a file the packer would refuse is told and left out.
#include <sys/stat.h>

#include "pack_fixture.h"

namespace {

TEST_F(PackTest, AddNewMakesAListThatNamesEveryFileOfAFreshFolder) {
  Put("new mod/b.txt", "bee");
  Put("new mod/a.txt", "ay");
  Put("new mod/sub/c.dds", "sea");
  Put("new mod/.hidden", "left out, as the notice leaves it");
  RunOutcome outcome = Pack({"--add-new", "new mod"}, true);
  EXPECT_EQ(outcome.standardOutput,
            PackerConsole({{"new mod", "Added 3 names to 00_OrderList.txt\n    " + Wrote("new mod.one", 3)}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/new mod/00_OrderList.txt") == "a.txt\r\nb.txt\r\nsub/c.dds\r\n");
  EXPECT_TRUE(ReadWholeFile(scratch + "/new mod.one") ==
              BuildArchive({{"a.txt", "ay"}, {"b.txt", "bee"}, {"sub/c.dds", "sea"}}));
}

TEST_F(PackTest, AddNewExtendsTheListOfAnExtractedFolderAndKeepsItsBytes) {
  Put("mod.one", BuildArchive({{"z.bin", "zed"}, {"a.bin", "ay"}}));
  Run({"mod.one"});
  // As an editor may leave it: no line end on the last line, which the new names come after.
  Put("mod/00_OrderList.txt", "z.bin\r\na.bin");
  if (!gProgramUnderTest.windows) {
    ASSERT_EQ(chmod((scratch + "/mod/00_OrderList.txt").c_str(), 0640), 0);
  }
  Put("mod/new.txt", "new");
  Put("mod/tex/t.dds", "texture");
  RunOutcome outcome = Pack({"--add-new", "mod"}, true);
  EXPECT_EQ(outcome.standardOutput,
            PackerConsole({{"mod", "Added 2 names to 00_OrderList.txt\n    " + Wrote("mod.one", 4) +
                                       "\n    Kept the earlier archive as mod.one.bak"}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/mod/00_OrderList.txt") == "z.bin\r\na.bin\r\nnew.txt\r\ntex/t.dds\r\n");
  EXPECT_TRUE(ReadWholeFile(scratch + "/mod.one") ==
              BuildArchive({{"z.bin", "zed"}, {"a.bin", "ay"}, {"new.txt", "new"}, {"tex/t.dds", "texture"}}));
  if (!gProgramUnderTest.windows) {
    struct stat list = {};
    ASSERT_EQ(stat((scratch + "/mod/00_OrderList.txt").c_str(), &list), 0);
    EXPECT_EQ(list.st_mode & 07777, 0640u) << "the list keeps its mode";
  }
  // Nothing new: nothing added, nothing said of it, the list as it was.
  EXPECT_EQ(Pack({"--add-new", "mod"}, true).standardOutput,
            PackerConsole({{"mod", Wrote("mod.one", 4) +
                                       "\n    Replaced the earlier archive; mod.one.bak still holds the first one"}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/mod/00_OrderList.txt") == "z.bin\r\na.bin\r\nnew.txt\r\ntex/t.dds\r\n");
}

TEST_F(PackTest, AddNewLeavesOutWhatThePackerWouldRefuseAndSaysWhy) {
  const std::string longName(57, 'l');
  Put("f/00_OrderList.txt", "a.txt\r\n");
  Put("f/a.txt", "alpha");
  Put("f/" + longName, "too long a name");
  Put("f/ok.txt", "fine");
  // In the notice's order, sorted by their bytes.
  std::vector<std::pair<std::string, std::string>> refused = {{longName, longName + " (longer than 56 bytes)"}};
  if (!gProgramUnderTest.windows) {  // names that Windows cannot hold, or that it takes for the list itself
    Put("f/00_ORDERLIST.TXT", "another list");
    Put("f/line\nend.txt", "a line end");
    refused.insert(refused.begin(), {{"00_ORDERLIST.TXT", "00_ORDERLIST.TXT (it names the order list)"},
                                     {"line\\x0Aend.txt", "line\\x0Aend.txt (its name holds a line end)"}});
  }
  std::string notAdded, notice;
  for (const auto& name : refused) {
    notAdded += "Not added: " + name.second + "\n    ";
    notice += "\n    Not in 00_OrderList.txt, so not packed: " + name.first;
  }
  RunOutcome outcome = Pack({"--add-new", "f"}, true);
  EXPECT_EQ(outcome.standardOutput,
            PackerConsole({{"f", "Added 1 name to 00_OrderList.txt\n    " + notAdded + Wrote("f.one", 2) + notice}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/f/00_OrderList.txt") == "a.txt\r\nok.txt\r\n");
}

TEST_F(PackTest, AddNewKeepsTheListExtendedWhenThePackThenFails) {
  Put("f/00_OrderList.txt", "a.txt\r\ngone.bin\r\n");
  Put("f/a.txt", "alpha");
  Put("f/new.txt", "new");
  RunOutcome outcome = Pack({"--add-new", "f"}, false);
  EXPECT_EQ(
      outcome.standardOutput,
      PackerConsole(
          {{"f",
            "Added 1 name to 00_OrderList.txt\n    Error: gone.bin is in 00_OrderList.txt but not in the folder"}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/f/00_OrderList.txt") == "a.txt\r\ngone.bin\r\nnew.txt\r\n");
  EXPECT_FALSE(std::filesystem::exists(scratch + "/f.one"));
}

}  // namespace
