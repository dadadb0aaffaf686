// The new archive and what it replaces: a failed write leaves the earlier archive and its .bak as they
// were, the first earlier archive is kept, and the disk's confirmation is waited for.

#include "pack_fixture.h"

namespace {

// A write that fails part way through the new archive, with an earlier archive and its .bak standing.
class PackWriteFailureTest : public PackTest, public ::testing::WithParamInterface<LimitsRow> {};

TEST_P(PackWriteFailureTest, LeavesTheEarlierArchiveAndItsBakAsTheyWere) {
  const LimitsRow& row = GetParam();
  if (!row.limits.failingCalls.empty() && !FailingCallsAvailable()) GTEST_SKIP() << kNoFailingCalls;
  if (row.limits.diskRoom != 0) {
    SKIP_ON_WINDOWS("Wine's server opens the files outside the run's mount namespace");
    if (!FullDiskAvailable()) GTEST_SKIP() << "this system lets no tmpfs be mounted inside unshare -m";
  }
  Put("f/00_OrderList.txt", "a.bin\r\nb.bin\r\n");
  Put("f/a.bin", std::string(20000, 'a'));
  Put("f/b.bin", std::string(40000, 'b'));
  Put("f.one", BuildArchive({{"a.bin", "earlier"}}));
  Put("f.one.bak", BuildArchive({{"a.bin", "first"}}));
  Tree_t before = Tree();

  RunOutcome outcome = Pack({"f"}, false, row.limits);

  EXPECT_EQ(outcome.standardOutput, PackerConsole({{"f", "Error: Could not write the archive"}}));
  EXPECT_EQ(Tree(), before) << "the earlier archive and its .bak as they were, no temporary file";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PackWriteFailureTest,
    ::testing::Values(LimitsRow{"FileSizeLimit", {0, 30000, 0, false}}, LimitsRow{"FullDisk", {0, 0, 0, false, 16384}},
                      // Written under a name of its own, as where O_TMPFILE is refused.
                      LimitsRow{"FileSizeLimitWithoutNamelessFiles", {0, 30000, 0, false, 0, {"ONE_FAIL_TMPFILE=1"}}},
                      LimitsRow{"DiskDoesNotConfirmTheArchive", {0, 0, 0, false, 0, {"ONE_FAIL_FSYNC_FILE=EIO"}}}),
    LimitsRowName);

TEST_F(PackTest, TheFirstEarlierArchiveIsKeptThroughAnyNumberOfPacks) {
  Put("s/00_OrderList.txt", "a.txt\r\n");
  Put("s/a.txt", "first");
  EXPECT_EQ(Pack({"s"}, true).standardOutput, PackerConsole({{"s", Wrote("s.one", 1)}}));
  const std::string first = BuildArchive({{"a.txt", "first"}});
  EXPECT_TRUE(ReadWholeFile(scratch + "/s.one") == first);
  EXPECT_FALSE(std::filesystem::exists(scratch + "/s.one.bak"));

  Put("s/a.txt", "second");
  EXPECT_EQ(Pack({"s"}, true).standardOutput,
            PackerConsole({{"s", Wrote("s.one", 1) + "\n    Kept the earlier archive as s.one.bak"}}));
  Put("s/a.txt", "third");
  EXPECT_EQ(Pack({"s/"}, true).standardOutput,
            PackerConsole({{"s/", Wrote("s.one", 1) +
                                      "\n    Replaced the earlier archive; s.one.bak still holds the first one"}}));

  EXPECT_TRUE(ReadWholeFile(scratch + "/s.one") == BuildArchive({{"a.txt", "third"}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/s.one.bak") == first) << "the original survives";
  EXPECT_EQ(Tree().size(), 5u) << "the folder, its two files, the archive and its .bak: nothing else";
}

// Where the file system makes no file without a name (exFAT, vfat, FUSE), every file is written under a
// name of its own instead, and none is left behind.
TEST_F(PackTest, WithoutNamelessFilesPacksAndRerunsWorkAndLeaveNoTemporaryFile) {
  if (!FailingCallsAvailable()) GTEST_SKIP() << kNoFailingCalls;
  const RunLimits refused = {0, 0, 0, false, 0, {"ONE_FAIL_TMPFILE=1"}};
  Put("s/00_OrderList.txt", "a.txt\r\n");
  Put("s/a.txt", "first");
  EXPECT_EQ(RunPacker({"s"}, scratch, refused).standardOutput, PackerConsole({{"s", Wrote("s.one", 1)}}));
  Put("s/a.txt", "second");
  EXPECT_EQ(RunPacker({"s"}, scratch, refused).standardOutput,
            PackerConsole({{"s", Wrote("s.one", 1) + "\n    Kept the earlier archive as s.one.bak"}}));
  Put("s/a.txt", "edited since");
  EXPECT_EQ(Run({"s.one"}, refused).standardOutput, ExpectedConsole({{"s.one", ""}}));
  EXPECT_EQ(Tree(), (Tree_t{{"s", "folder"},
                            {"s/00_OrderList.txt", File("a.txt\r\n")},
                            {"s/a.txt", File("second")},
                            {"s.one", File(BuildArchive({{"a.txt", "second"}}))},
                            {"s.one.bak", File(BuildArchive({{"a.txt", "first"}}))}}));
}

struct FolderFlushCase {
  const char* error;
  bool reported;  // EINVAL: the file system cannot flush a folder, which is no failure
};

// Once the archive has its name, its folder is flushed; a disk that does not confirm it is not success.
TEST_F(PackTest, AFolderFlushThatFailsIsReported) {
  if (!FailingCallsAvailable()) GTEST_SKIP() << kNoFailingCalls;
  const FolderFlushCase cases[] = {{"EIO", true}, {"EINVAL", false}};
  for (const FolderFlushCase& flushCase : cases) {
    std::filesystem::remove_all(scratch);
    Put("s/00_OrderList.txt", "a.txt\r\n");
    Put("s/a.txt", "alpha");
    RunOutcome outcome =
        RunPacker({"s"}, scratch, {0, 0, 0, false, 0, {std::string("ONE_FAIL_FSYNC_FOLDER=") + flushCase.error}});
    EXPECT_EQ(outcome.exitStatus, flushCase.reported ? 1 : 0) << flushCase.error;
    EXPECT_EQ(outcome.standardOutput.find("\n -> s\n    Error: ") != std::string::npos, flushCase.reported)
        << flushCase.error << ":\n"
        << outcome.standardOutput;
    if (!flushCase.reported) {
      EXPECT_EQ(outcome.standardOutput, PackerConsole({{"s", Wrote("s.one", 1)}}));
    }
  }
}

}  // namespace
