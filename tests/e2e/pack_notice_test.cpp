// The notice after a pack: the files below the folder that the list does not name.
#include <unistd.h>

#include "pack_fixture.h"

namespace {

// A file added to the folder but not to its list is the usual slip: the pack says so, and packs as before.
TEST_F(PackTest, FilesTheListDoesNotNameAreNamedAfterThePack) {
  Put("f/00_OrderList.txt", "./a.txt\r\nsub/b.bin\r\n");  // "./a.txt" reads a.txt: it counts as listed
  Put("f/a.txt", "alpha");
  Put("f/sub/b.bin", "beta");
  Put("f/.hidden", "hidden");
  Put("f/.git/config", "in a hidden folder");
  for (int index = 0; index < 12; ++index) Put("f/new/t" + std::to_string(index) + ".dds", "texture");
  Put("f/Zeta.txt", "added");
  if (!gProgramUnderTest.windows) {  // Wine shows a Linux link to a file as that file
    // Links are never followed: not to a listed file, not to a file elsewhere, not into a folder elsewhere.
    Put("elsewhere.txt", "not below the folder");
    Put("elsewhere/inside.txt", "not below the folder");
    PutSymbolicLink("f/a.txt", "f/linked.txt");
    PutSymbolicLink("elsewhere.txt", "f/away.txt");
    PutSymbolicLink("elsewhere", "f/away");
  }
  std::string lines;
  const char* const shown[] = {"Zeta.txt",   "new/t0.dds", "new/t1.dds", "new/t10.dds", "new/t11.dds",
                               "new/t2.dds", "new/t3.dds", "new/t4.dds", "new/t5.dds",  "new/t6.dds"};
  for (const char* name : shown)
    lines += std::string(lines.empty() ? "" : "\n    ") + "Not in 00_OrderList.txt, so not packed: " + name;
  lines += "\n    ... and 3 more not in 00_OrderList.txt";
  lines = Wrote("f.one", 2) + "\n    " + lines + "\n    " + PackThemToo("f");

  RunOutcome outcome = Pack({"f"}, true);

  EXPECT_EQ(outcome.standardOutput, PackerConsole({{"f", lines}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/f.one") == BuildGamesArchive({{"./a.txt", "alpha"}, {"sub/b.bin", "beta"}}));
}

// A volume whose listings give no file types (ext2 made without them, some network and FUSE file
// systems) still has its subfolders walked: each entry is asked what it is. The notice names the files
// in them, and --add-new adds them.
TEST_F(PackTest, AVolumeWithoutFileTypesInItsListingsIsWalkedWhole) {
  if (!FailingCallsAvailable()) GTEST_SKIP() << kNoFailingCalls;
  const RunLimits untyped = {0, 0, 0, false, 0, {"ONE_UNTYPED_LISTINGS=1"}};
  Put("f/00_OrderList.txt", "a.txt\r\n");
  Put("f/a.txt", "alpha");
  Put("f/sub/b.txt", "beta");
  Put("f/sub/deep/c.txt", "gamma");

  RunOutcome noticed = Pack({"f"}, true, untyped);
  RunOutcome added = Pack({"--add-new", "f"}, true, untyped);

  EXPECT_EQ(noticed.standardOutput,
            PackerConsole({{"f", Wrote("f.one", 1) +
                                     "\n    Not in 00_OrderList.txt, so not packed: sub/b.txt"
                                     "\n    Not in 00_OrderList.txt, so not packed: sub/deep/c.txt\n    " +
                                     PackThemToo("f")}}));
  EXPECT_EQ(added.standardOutput, PackerConsole({{"f", "Added 2 names to 00_OrderList.txt\n    " + Wrote("f.one", 3) +
                                                           "\n    Kept the earlier archive as f.one.bak"}}));
  EXPECT_EQ(ReadWholeFile(scratch + "/f/00_OrderList.txt"), "a.txt\r\nsub/b.txt\r\nsub/deep/c.txt\r\n");
}

struct NoticeCapCase {
  int unlisted;
  const char* lastLine;  // "" where all of them are named
};

// Ten files are named; from the eleventh on, one line counts the rest.
TEST_F(PackTest, TheNoticeNamesTenFilesAndCountsTheRest) {
  const NoticeCapCase cases[] = {{10, ""}, {11, "... and 1 more not in 00_OrderList.txt"}};
  for (const NoticeCapCase& capCase : cases) {
    std::filesystem::remove_all(scratch);
    Put("f/00_OrderList.txt", "a.txt\r\n");
    Put("f/a.txt", "alpha");
    std::string lines;
    for (int index = 0; index < capCase.unlisted; ++index) {
      char name[16];
      snprintf(name, sizeof name, "n%02d.txt", index);
      Put(std::string("f/") + name, "new");
      if (index < 10)
        lines += std::string(lines.empty() ? "" : "\n    ") + "Not in 00_OrderList.txt, so not packed: " + name;
    }
    if (*capCase.lastLine != 0) lines += std::string("\n    ") + capCase.lastLine;
    lines = Wrote("f.one", 1) + "\n    " + lines + "\n    " + PackThemToo("f");
    EXPECT_EQ(Pack({"f"}, true).standardOutput, PackerConsole({{"f", lines}})) << capCase.unlisted << " unlisted";
  }
}

struct NoticeNameCase {
  std::string file;
  std::string line;
};

// A file's name in the notice is shown as its characters, and a long one is cut at a character's end.
TEST_F(PackTest, TheNoticeShowsAFilesNameAsItsCharacters) {
  const NoticeNameCase cases[] = {
      {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
      {"\xE3\x83\x86\xE3\x82\xAF\xE3\x82\xB9\xE3\x83\x81\xE3\x83\xA3.dds",
       "\xE3\x83\x86\xE3\x82\xAF\xE3\x82\xB9\xE3\x83\x81\xE3\x83\xA3.dds"},  // テクスチャ.dds
      {std::string(199, 'e') + "\xC3\xA9xyz.txt", std::string(199, 'e') + "..."},
  };
  std::vector<NoticeNameCase> rows(std::begin(cases), std::end(cases));
  if (!gProgramUnderTest.windows) rows.push_back({"x\xE9.dds", "x\\xE9.dds"});  // a Latin-1 byte in a Linux name
  for (const NoticeNameCase& nameCase : rows) {
    std::filesystem::remove_all(scratch);
    Put("f/00_OrderList.txt", "a.txt\r\n");
    Put("f/a.txt", "alpha");
    Put("f/" + nameCase.file, "new");
    EXPECT_EQ(Pack({"f"}, true).standardOutput,
              PackerConsole({{"f", Wrote("f.one", 1) + "\n    Not in 00_OrderList.txt, so not packed: " +
                                       nameCase.line + "\n    " + PackThemToo("f")}}))
        << nameCase.line;
  }
}

// The way forward names the folder as it was given, quoted where a command line needs it.
TEST_F(PackTest, TheWayForwardQuotesAFolderThatHoldsASpace) {
  Put("my mod/00_OrderList.txt", "a.txt\r\n");
  Put("my mod/a.txt", "alpha");
  Put("my mod/new.txt", "new");
  Put("no list/a.txt", "alpha");
  RunOutcome outcome = Pack({"my mod", "no list"}, false);
  EXPECT_EQ(
      outcome.standardOutput,
      PackerConsole({{"my mod", Wrote("my mod.one", 1) + "\n    Not in 00_OrderList.txt, so not packed: new.txt\n    " +
                                    PackThemToo("\"my mod\"")},
                     {"no list", "Error: No 00_OrderList.txt in this folder (" + PackerName() +
                                     " --add-new \"no list\" makes one)"}}));
}

// The walk for the notice keeps no frame per folder on the stack: a chain of 300 nested folders (past
// what 64 KiB a level would leave of a 2 MiB stack) is walked, and a new file at its bottom named.
TEST_F(PackTest, AChainOfNestedFoldersIsWalkedToItsBottom) {
  Put("f/00_OrderList.txt", "a.txt\r\n");
  Put("f/a.txt", "alpha");
  std::filesystem::path folder = scratch + "/f";
  std::string below;
  for (int level = 0; level < 300; ++level) {
    folder /= "d";
    below += "d/";
  }
  std::filesystem::create_directories(folder);
  Put("f/" + below + "new.txt", "new");
  std::string shown = below + "new.txt";
  shown = shown.substr(0, 200) + "...";  // a name of over 200 bytes is cut
  EXPECT_EQ(Pack({"f"}, true).standardOutput,
            PackerConsole({{"f", Wrote("f.one", 1) + "\n    Not in 00_OrderList.txt, so not packed: " + shown +
                                     "\n    " + PackThemToo("f")}}));
}

}  // namespace
