// Which folder is packed and where its archive goes, and a run over several folders: the exit status,
// and running out of memory.
#include <sys/stat.h>
#include <unistd.h>

#include "pack_fixture.h"

namespace {

struct DotFormCase {
  const char* workingFolder;  // below the scratch folder
  const char* folder;         // as given
};

// "." and ".." name a folder only by where they stand: the archive goes beside the folder they name.
TEST_F(PackTest, FoldersGivenAsDotFormsArePackedBesideTheFolderTheyName) {
  const DotFormCase cases[] = {{"mod", "."}, {"mod/sub", ".."}, {"", "mod/."}, {"", "mod/sub/.."}, {"mod", "./"}};
  const std::string archive = BuildGamesArchive({{"a.txt", "alpha"}});
  for (const DotFormCase& dotCase : cases) {
    std::filesystem::remove_all(scratch);
    Put("mod/00_OrderList.txt", "a.txt\r\n");
    Put("mod/a.txt", "alpha");
    PutFolder("mod/sub");
    RunOutcome outcome = RunPacker({dotCase.folder}, scratch + "/" + dotCase.workingFolder);
    EXPECT_EQ(outcome.exitStatus, 0) << dotCase.folder;
    EXPECT_EQ(outcome.standardOutput, PackerConsole({{dotCase.folder, Wrote("mod.one", 1)}})) << dotCase.folder;
    EXPECT_TRUE(ReadWholeFile(scratch + "/mod.one") == archive) << dotCase.folder << " in " << dotCase.workingFolder;
    EXPECT_EQ(Tree().size(), 5u) << "mod, its list, a.txt, sub and mod.one: nothing inside mod";
  }
  RunOutcome root = RunPacker({"."}, "/");
  EXPECT_EQ(root.standardOutput, PackerConsole({{".", "Error: Not a folder"}})) << "the root has no name of its own";
}

TEST_F(PackTest, AFailedFolderThenAGoodOneEndsWithStatusOne) {
  Put("s/00_OrderList.txt", "a.txt\r\n");
  Put("s/a.txt", "alpha");
  RunOutcome outcome = Pack({"missing", "s"}, false);
  EXPECT_EQ(outcome.standardOutput, PackerConsole({{"missing", "Error: Not a folder"}, {"s", Wrote("s.one", 1)}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/s.one") == BuildGamesArchive({{"a.txt", "alpha"}})) << "the good one is packed";
}

TEST_F(PackTest, RunningOutOfMemoryShowsTheBoxAndPacksNothing) {
  SKIP_ON_WINDOWS("an address-space limit is a POSIX matter");
  if (gProgramUnderTest.instrumented) GTEST_SKIP() << "sanitizers and valgrind need more address space than the cap";
  Put("big/00_OrderList.txt", "");
  ASSERT_EQ(truncate((scratch + "/big/00_OrderList.txt").c_str(), int64_t{1} << 30), 0);  // sparse
  Put("s/00_OrderList.txt", "a.txt\r\n");
  Put("s/a.txt", "alpha");
  // Standard error in the same file shows where the box comes: after the line of the folder it is for.
  RunOutcome outcome = RunPacker({"big", "s"}, scratch, {uint64_t{512} << 20, 0, 0, true});
  EXPECT_EQ(outcome.exitStatus, 1);
  std::string console = PackerConsole({{"big", ""}, {"s", Wrote("s.one", 1)}});
  console.insert(console.find("\n -> s\n"), "Error: Could not reallocate memory\n");
  EXPECT_EQ(outcome.standardOutput, console);
  EXPECT_FALSE(std::filesystem::exists(scratch + "/big.one"));
  EXPECT_TRUE(ReadWholeFile(scratch + "/s.one") == BuildGamesArchive({{"a.txt", "alpha"}}))
      << "the next folder is packed";
}

}  // namespace
