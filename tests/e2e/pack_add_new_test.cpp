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
              BuildGamesArchive({{"a.txt", "ay"}, {"b.txt", "bee"}, {"sub/c.dds", "sea"}}));
}

// An empty folder gets an empty list, and packs to an archive of no members.
TEST_F(PackTest, AddNewMakesAnEmptyListForAnEmptyFolder) {
  PutFolder("empty");
  EXPECT_EQ(Pack({"--add-new", "empty"}, true).standardOutput, PackerConsole({{"empty", Wrote("empty.one", 0)}}));
  ASSERT_TRUE(std::filesystem::is_regular_file(scratch + "/empty/00_OrderList.txt"));
  EXPECT_EQ(ReadWholeFile(scratch + "/empty/00_OrderList.txt"), "");
  EXPECT_TRUE(ReadWholeFile(scratch + "/empty.one") == BuildGamesArchive({}));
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
  // Nothing new: nothing added, nothing said of it, the list and the archive as they were.
  EXPECT_EQ(Pack({"--add-new", "mod"}, true).standardOutput, PackerConsole({{"mod", LeftAsItIs("mod.one")}}));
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

// At the edge of what --add-new takes: 56 bytes are a name, 57 are not; with nothing taken no "Added"
// line; past ten refusals a count. The notice below names the same files, ten at most.
TEST_F(PackTest, AddNewAtItsEdges) {
  struct EdgeCase {
    const char* what;
    std::vector<std::string> added;    // new files whose names --add-new takes, in byte order
    std::vector<std::string> refused;  // ... and those it refuses for their length, in byte order
  };
  std::vector<std::string> twelve;
  for (int index = 10; index < 22; ++index) twelve.push_back("r" + std::to_string(index) + std::string(54, 'x'));
  const EdgeCase cases[] = {
      {"a 56-byte name beside a 57-byte one", {std::string(56, 'k')}, {std::string(57, 'l')}},
      {"every new file refused", {}, {std::string(57, 'l'), std::string(60, 'm')}},
      {"twelve refused", {"ok.txt"}, twelve},
  };
  for (const EdgeCase& edge : cases) {
    std::filesystem::remove_all(scratch + "/f");
    std::filesystem::remove(scratch + "/f.one");
    std::filesystem::remove(scratch + "/f.one.bak");
    Put("f/00_OrderList.txt", "a.txt\r\n");
    Put("f/a.txt", "alpha");
    std::string expected;
    std::string list = "a.txt\r\n";
    for (const std::string& name : edge.added) {
      Put("f/" + name, "added");
      list += name + "\r\n";
    }
    if (!edge.added.empty())
      expected += "Added " + std::to_string(edge.added.size()) + " name" + (edge.added.size() == 1 ? "" : "s") +
                  " to 00_OrderList.txt\n    ";
    std::string notice;
    for (size_t index = 0; index < edge.refused.size(); ++index) {
      Put("f/" + edge.refused[index], "refused");
      if (index < 10) {
        expected += "Not added: " + edge.refused[index] + " (longer than 56 bytes)\n    ";
        notice += "\n    Not in 00_OrderList.txt, so not packed: " + edge.refused[index];
      }
    }
    if (edge.refused.size() > 10) {
      expected += "... and " + std::to_string(edge.refused.size() - 10) + " more not added\n    ";
      notice += "\n    ... and " + std::to_string(edge.refused.size() - 10) + " more not in 00_OrderList.txt";
    }
    expected += Wrote("f.one", 1 + edge.added.size()) + notice;
    EXPECT_EQ(Pack({"--add-new", "f"}, true).standardOutput, PackerConsole({{"f", expected}})) << edge.what;
    EXPECT_TRUE(ReadWholeFile(scratch + "/f/00_OrderList.txt") == list) << edge.what;
  }
}

// A list that cannot be written (the disk fails it) is named, and nothing is said to be added, nor packed.
TEST_F(PackTest, AddNewThatCannotWriteTheListAddsAndPacksNothing) {
  if (!FailingCallsAvailable()) GTEST_SKIP() << kNoFailingCalls;
  Put("f/00_OrderList.txt", "a.txt\r\n");
  Put("f/a.txt", "alpha");
  Put("f/b.txt", "beta");
  Put("f/c.txt", "gamma");
  const Tree_t before = Tree();
  RunOutcome outcome = Pack({"--add-new", "f"}, false, {0, 0, 0, false, 0, {"ONE_FAIL_FSYNC_FILE=EIO"}});
  EXPECT_EQ(outcome.standardOutput, PackerConsole({{"f", "Error: Could not write 00_OrderList.txt"}}));
  EXPECT_EQ(Tree(), before) << "the list as it was, no archive and no temporary file";
}

TEST_F(PackTest, AddNewKeepsTheListExtendedWhenThePackThenFails) {
  Put("f/00_OrderList.txt", "a.txt\r\ngone.bin\r\n");
  Put("f/a.txt", "alpha");
  Put("f/new.txt", "new");
  RunOutcome outcome = Pack({"--add-new", "f"}, false);
  EXPECT_EQ(outcome.standardOutput, PackerConsole({{"f",
                                                    "Added 1 name to 00_OrderList.txt\n    Error: gone.bin is in "
                                                    "00_OrderList.txt but not in the folder (nor in f.one)"}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/f/00_OrderList.txt") == "a.txt\r\ngone.bin\r\nnew.txt\r\n");
  EXPECT_FALSE(std::filesystem::exists(scratch + "/f.one"));
}

struct ListEndCase {
  const char* label;
  std::string list;      // as an editor left it
  std::string extended;  // what --add-new makes of it
  const char* added;
};

// The new names go after the list's own bytes on lines of their own: a list of only a byte-order mark is
// an empty list (no empty entry above them), and a last line that ends in a lone CR gets only its LF.
TEST_F(PackTest, AddNewEndsTheLastLineOnlyWhereItLacksAnEnd) {
  const ListEndCase cases[] = {
      {"a byte-order mark alone", "\xEF\xBB\xBF",
       "\xEF\xBB\xBF"
       "a.txt\r\nnew.txt\r\n",
       "Added 2 names"},
      {"a last line ending in CR", "a.txt\r", "a.txt\r\nnew.txt\r\n", "Added 1 name"},
      {"a last line ending in LF", "a.txt\n", "a.txt\nnew.txt\r\n", "Added 1 name"},
      {"a last line with no end", "a.txt", "a.txt\r\nnew.txt\r\n", "Added 1 name"},
  };
  for (const ListEndCase& endCase : cases) {
    std::filesystem::remove_all(scratch);
    Put("f/00_OrderList.txt", endCase.list);
    Put("f/a.txt", "alpha");
    Put("f/new.txt", "new");
    EXPECT_EQ(Pack({"--add-new", "f"}, true).standardOutput,
              PackerConsole({{"f", std::string(endCase.added) + " to 00_OrderList.txt\n    " + Wrote("f.one", 2)}}))
        << endCase.label;
    EXPECT_TRUE(ReadWholeFile(scratch + "/f/00_OrderList.txt") == endCase.extended) << endCase.label;
    EXPECT_TRUE(ReadWholeFile(scratch + "/f.one") == BuildGamesArchive({{"a.txt", "alpha"}, {"new.txt", "new"}}))
        << endCase.label;
  }
}

// A list the user saves while --add-new runs is never replaced by the list it extended: the user's line
// stays, nothing is packed, and the line says to run it again.
TEST_F(PackTest, AddNewLeavesAListSavedMeanwhileAsTheUserSavedIt) {
  if (!FailingCallsAvailable()) GTEST_SKIP() << kNoFailingCalls;
  Put("f/00_OrderList.txt", "a.txt\r\n");
  Put("f/a.txt", "alpha");
  Put("f/new.txt", "new");
  RunOutcome outcome =
      RunPacker({"--add-new", "f"}, scratch, {0, 0, 0, false, 0, {"ONE_SAVE_BEFORE_STAT=00_OrderList.txt"}});
  EXPECT_EQ(outcome.standardOutput,
            PackerConsole({{"f", "Error: 00_OrderList.txt changed while the names were added; run it again"}}));
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_TRUE(ReadWholeFile(scratch + "/f/00_OrderList.txt") == "a.txt\r\nsaved meanwhile\r\n");
  EXPECT_FALSE(std::filesystem::exists(scratch + "/f.one"));
  EXPECT_EQ(Folder("f").size(), 3u) << "no temporary file is left";
}

}  // namespace
