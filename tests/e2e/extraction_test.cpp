// What lands in the output folder, byte for byte.
#include <algorithm>

#include "extractor_fixture.h"

namespace {

TEST_F(ExtractorTest, WritesEveryMemberAndTheOrderListInArchiveOrder) {
  std::string archive = BuildArchive({{"a.bin", "abc"}, {"b.bin", "hello"}});
  Put("data/stage1.one", archive);
  RunOutcome outcome = Run({"data/stage1.one"});
  EXPECT_EQ(outcome.standardOutput, ExpectedConsole({{"data/stage1.one", ""}}));
  EXPECT_EQ(Tree(), (Tree_t{{"data", "folder"},
                            {"data/stage1.one", File(archive)},
                            {"data/stage1", "folder"},
                            {"data/stage1/00_OrderList.txt", File("a.bin\r\nb.bin\r\n")},
                            {"data/stage1/a.bin", File("abc")},
                            {"data/stage1/b.bin", File("hello")}}));
}

struct FolderCase {
  const char* archivePath;
  const char* folderPath;  // "" when nothing may be written, and an error line is shown
};

TEST_F(ExtractorTest, OutputFolderIsThePathCutAtItsLastDot) {
  const FolderCase cases[] = {
      {"pack.old.one", "pack.old"},
      {"my.files/pack", "my"},  // the '.' of a folder name counts too
      {"pack", ""},             // the folder path names the archive itself
      {".pack", ""},
      {"inner/...", ""},  // "inner/..", the folder above
      {"x/..one", ""},    // "x/.", the archive's own folder
      {"x/.one", ""},     // "x/"
  };
  for (const FolderCase& folderCase : cases) {
    // On Windows each path is given as typed, with "\\" as Explorer gives it, and whole from the drive, as
    // a drop gives it.
    std::vector<std::string> spellings = {folderCase.archivePath};
    if (gProgramUnderTest.windows) {
      std::string backslashed = folderCase.archivePath;
      std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
      std::string dropped = "Z:" + scratch + "/" + folderCase.archivePath;
      std::replace(dropped.begin(), dropped.end(), '/', '\\');
      spellings.insert(spellings.end(), {backslashed, dropped});
    }
    for (const std::string& spelling : spellings) {
      std::filesystem::remove_all(scratch);
      std::filesystem::create_directories(scratch);
      std::string archive = BuildArchive({{"m.bin", "data"}});
      Put(folderCase.archivePath, archive);
      Tree_t before = Tree();
      RunOutcome outcome = Run({spelling});
      const char* errorLine =
          *folderCase.folderPath != 0 ? "" : "Could not create the output folder (it would be the archive's own name)";
      // Windows drops the trailing dots of "inner/...", which then names the folder above: not a file.
      if (gProgramUnderTest.windows && std::string(folderCase.archivePath) == "inner/...")
        errorLine = "Could not open file";
      EXPECT_EQ(outcome.standardOutput, ExpectedConsole({{spelling, errorLine}})) << spelling;
      Tree_t expected = before;
      if (*folderCase.folderPath != 0) {
        std::string folder = folderCase.folderPath;
        expected[folder] = "folder";
        expected[folder + "/00_OrderList.txt"] = File("m.bin\r\n");
        expected[folder + "/m.bin"] = File("data");
      }
      EXPECT_EQ(Tree(), expected) << spelling;
    }
  }
}

struct ContentCase {
  const char* what;
  std::vector<MemberSpec> members;
  Tree_t folder;                        // the output folder's files afterwards
  std::vector<std::string> lines = {};  // under the archive's " -> " line
};

TEST_F(ExtractorTest, ListsEveryEntryAndWritesEachMemberExactly) {
  const std::string longName(56, 'L');
  const std::string binary("\0\r\n\x1a\xff", 5);
  // An order list longer than any buffer it is gathered in: 1,500 lines of 50 bytes and CR LF.
  std::vector<MemberSpec> manyMembers;
  Tree_t manyFolder;
  std::string manyList;
  for (int index = 0; index < 1500; ++index) {
    std::string name = std::string(45, 'm') + std::to_string(10000 + index);
    manyMembers.push_back({name, std::to_string(index)});
    manyFolder[name] = File(std::to_string(index));
    manyList += name + "\r\n";
  }
  manyFolder["00_OrderList.txt"] = File(manyList);
  const ContentCase cases[] = {
      {"no entries", {}, {{"00_OrderList.txt", File("")}}},
      {"an order list of more than 64 KiB", manyMembers, manyFolder},
      {"empty member", {{"empty.bin", ""}}, {{"00_OrderList.txt", File("empty.bin\r\n")}, {"empty.bin", File("")}}},
      {"bytes go out unchanged", {{"raw", binary}}, {{"00_OrderList.txt", File("raw\r\n")}, {"raw", File(binary)}}},
      {"the later of two equal names wins, and the earlier is told",
       {{"same", "first"}, {"same", "second"}},
       {{"00_OrderList.txt", File("same\r\nsame\r\n")}, {"same", File("second")}},
       {"Not kept: same (a later member names the same file)"}},
      {"two spellings of one file are one file",
       {{"./a//b", "first"}, {"c", "3"}, {"a/b", "second"}},
       {{"00_OrderList.txt", File("./a//b\r\nc\r\na/b\r\n")},
        {"a", "folder"},
        {"a/b", File("second")},
        {"c", File("3")}},
       {"Not kept: ./a//b (a later member names the same file)"}},
      {"an empty name is listed, not written",
       {{"", "lost"}, {"b", "kept"}},
       {{"00_OrderList.txt", File("\r\nb\r\n")}, {"b", File("kept")}}},
      {"a folder part with no such folder is listed, not written, and told",
       {{"sub/x.bin", "x"}, {"top.bin", "t"}},
       {{"00_OrderList.txt", File("sub/x.bin\r\ntop.bin\r\n")}, {"top.bin", File("t")}},
       {"Error: 1 of 2 members were not written", "Not written: sub/x.bin (its folder does not exist)",
        "To write them, make these folders in x and unpack again: sub"}},
      {"a folder's name is listed, and has no file",
       {{"sub/", "x"}, {"b", "kept"}},
       {{"00_OrderList.txt", File("sub/\r\nb\r\n")}, {"b", File("kept")}}},
      {"a 56-byte name with no 0 byte is all 56 bytes",
       {{longName, "long"}},
       {{"00_OrderList.txt", File(longName + "\r\n")}, {longName, File("long")}}},
      {"a member named like the order list leaves the list whole",
       // Longer than the list, so that a member written over the list would leave its tail in it.
       {{"a", "1"}, {"00_OrderList.txt", std::string(200, 'F')}, {"b", "2"}},
       {{"00_OrderList.txt", File("a\r\n00_OrderList.txt\r\nb\r\n")}, {"a", File("1")}, {"b", File("2")}},
       {"Error: 1 of 3 members were not written", "Not written: 00_OrderList.txt (it names the order list)"}},
  };
  for (const ContentCase& contentCase : cases) {
    std::filesystem::remove_all(scratch + "/x");
    Put("x.one", BuildArchive(contentCase.members));
    for (const auto& entry : contentCase.folder) {
      if (entry.second == "folder") PutFolder("x/" + entry.first);  // the folders the members go into
    }
    RunOutcome outcome = Run({"x.one"});
    EXPECT_EQ(outcome.standardOutput, ExpectedConsoleLines({{"x.one", contentCase.lines}})) << contentCase.what;
    EXPECT_EQ(Folder("x"), contentCase.folder) << contentCase.what;
  }
}

TEST_F(ExtractorTest, WritesIntoAFolderPartThatExists) {
  PutFolder("x/sub");
  Put("x.one", BuildArchive({{"sub/x.bin", "nested"}}));
  Run({"x.one"});
  EXPECT_EQ(Folder("x"),
            (Tree_t{{"00_OrderList.txt", File("sub/x.bin\r\n")}, {"sub", "folder"}, {"sub/x.bin", File("nested")}}));
}

TEST_F(ExtractorTest, RerunWritesAnewAndLeavesOtherFilesAlone) {
  Put("x.one", BuildArchive({{"a.bin", "new"}}));
  Put("x/a.bin", "stale contents that are longer");
  Put("x/keep.txt", "mine");
  PutUnpackedBefore("x", "a.bin\r\n");
  Run({"x.one"});
  EXPECT_EQ(Folder("x"),
            (Tree_t{{"00_OrderList.txt", File("a.bin\r\n")}, {"a.bin", File("new")}, {"keep.txt", File("mine")}}));
}

TEST_F(ExtractorTest, MembersMayPointAnywhereInTheFileAndOverlap) {
  // Data in the header, data shared by two members, and data ending at the file's last byte.
  std::string archive = BuildRawArchive(3, {{"header", 0, 8}, {"left", 200, 6}, {"right", 203, 5}}, "abcdefgh");
  Put("x.one", archive);
  RunOutcome outcome = Run({"x.one"});
  EXPECT_EQ(outcome.standardOutput, ExpectedConsole({{"x.one", ""}}));
  EXPECT_EQ(Folder("x"), (Tree_t{{"00_OrderList.txt", File("header\r\nleft\r\nright\r\n")},
                                 {"header", File(archive.substr(0, 8))},
                                 {"left", File("abcdef")},
                                 {"right", File("defgh")}}));
}

struct PathLimitCase {
  size_t folderLength;
  std::string memberName;
  bool folderFits;  // with room for the order list's name
  bool memberFits;
};

// The path buffer holds the folder path, "/", a file name and a 0 byte in 1024 bytes. A folder with no
// room for the order list refuses the archive; a member that does not fit is counted and passed over.
TEST_F(ExtractorTest, PathsThatDoNotFitTheBufferGetAnErrorAndNothingIsWritten) {
  const std::string longestName(56, 'n');
  const PathLimitCase cases[] = {
      {1006, "m", true, true},  // the order list's 16-byte name fills the buffer exactly
      {1007, "m", false, false},
      {966, longestName, true, true},  // a 56-byte member name fills it exactly
      {967, longestName, true, false},
  };
  for (const PathLimitCase& limitCase : cases) {
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    std::string folder = FolderPathOfLength(limitCase.folderLength);
    std::string archivePath = folder + ".one";
    Put(archivePath, BuildArchive({{limitCase.memberName, "x"}}));
    RunOutcome outcome = Run({archivePath});
    std::string what = std::to_string(limitCase.folderLength) + "-byte folder, " +
                       std::to_string(limitCase.memberName.size()) + "-byte name";
    std::vector<std::string> lines;
    if (!limitCase.folderFits) lines = {"Error: Path is too long"};
    if (limitCase.folderFits && !limitCase.memberFits) {
      lines = {"Error: 1 of 1 members were not written",
               "Not written: " + limitCase.memberName + " (the path is too long)"};
    }
    EXPECT_EQ(outcome.standardOutput, ExpectedConsoleLines({{archivePath, lines}})) << what;
    EXPECT_EQ(std::filesystem::exists(scratch + "/" + folder), limitCase.folderFits) << what;
    if (limitCase.folderFits) {
      Tree_t expected = {{"00_OrderList.txt", File(limitCase.memberName + "\r\n")}};
      if (limitCase.memberFits) expected[limitCase.memberName] = File("x");
      EXPECT_EQ(Folder(folder), expected) << what;
    }
  }
}

}  // namespace
