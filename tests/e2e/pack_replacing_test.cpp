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

  // The reason, as far as the system told it: Wine turns the Linux file-size cap into an error of its own.
  std::string line = "Error: Could not write the archive";
  if (row.limits.diskRoom != 0) line += " (the disk is full)";
  if (row.limits.fileSize != 0 && !gProgramUnderTest.windows) line += " (the file is too big for this system)";
  EXPECT_EQ(outcome.standardOutput, PackerConsole({{"f", line}}));
  EXPECT_EQ(Tree(), before) << "the earlier archive and its .bak as they were, no temporary file";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PackWriteFailureTest,
    ::testing::Values(LimitsRow{"FileSizeLimit", {0, 30000, 0, false}}, LimitsRow{"FullDisk", {0, 0, 0, false, 16384}},
                      // Written under a name of its own, as where O_TMPFILE is refused.
                      LimitsRow{"FileSizeLimitWithoutNamelessFiles", {0, 30000, 0, false, 0, {"ONE_FAIL_TMPFILE=1"}}},
                      LimitsRow{"DiskDoesNotConfirmTheArchive", {0, 0, 0, false, 0, {"ONE_FAIL_FSYNC_FILE=EIO"}}}),
    RowName<LimitsRow>);

TEST_F(PackTest, TheFirstEarlierArchiveIsKeptThroughAnyNumberOfPacks) {
  Put("s/00_OrderList.txt", "a.txt\r\n");
  Put("s/a.txt", "first");
  EXPECT_EQ(Pack({"s"}, true).standardOutput, PackerConsole({{"s", Wrote("s.one", 1)}}));
  const std::string first = BuildGamesArchive({{"a.txt", "first"}});
  EXPECT_TRUE(ReadWholeFile(scratch + "/s.one") == first);
  EXPECT_FALSE(std::filesystem::exists(scratch + "/s.one.bak"));

  Put("s/a.txt", "second");
  EXPECT_EQ(Pack({"s"}, true).standardOutput,
            PackerConsole({{"s", Wrote("s.one", 1) + "\n    Kept the earlier archive as s.one.bak"}}));
  Put("s/a.txt", "third");
  EXPECT_EQ(Pack({"s/"}, true).standardOutput,
            PackerConsole({{"s/", Wrote("s.one", 1) +
                                      "\n    Replaced the earlier archive; s.one.bak still holds the first one"}}));

  EXPECT_TRUE(ReadWholeFile(scratch + "/s.one") == BuildGamesArchive({{"a.txt", "third"}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/s.one.bak") == first) << "the original survives";
  EXPECT_EQ(Tree().size(), 5u) << "the folder, its two files, the archive and its .bak: nothing else";
}

struct BrokenBakCase {
  const char* what;
  std::string bak;
};

// A .bak that is not a whole archive (a copy cut short, or another program's file) is not taken for the
// kept first archive: it is set aside as .bak.old, never deleted, and the earlier archive is kept as the
// .bak in its place. Where .bak.old stands already, nothing is replaced and the pack fails.
TEST_F(PackTest, ABakThatIsNoWholeArchiveIsSetAsideAndTheEarlierArchiveKept) {
  const std::string first = BuildArchive({{"a.txt", "first"}, {"b.txt", "more of the first"}});
  const BrokenBakCase cases[] = {
      {"a copy cut short", first.substr(0, first.size() - 3)},
      {"a table cut short", first.substr(0, 8 + 64 + 10)},
      {"no archive at all", "my notes"},
      {"empty", ""},
  };
  const std::string earlier = BuildArchive({{"a.txt", "earlier"}});
  const std::string note =
      "\n    Note: f.one.bak was not a whole archive; it is now f.one.bak.old, and f.one.bak holds "
      "the earlier archive";
  for (const BrokenBakCase& bakCase : cases) {
    std::filesystem::remove_all(scratch);
    Put("f/00_OrderList.txt", "a.txt\r\n");
    Put("f/a.txt", "now");
    Put("f.one", earlier);
    Put("f.one.bak", bakCase.bak);
    EXPECT_EQ(Pack({"f"}, true).standardOutput, PackerConsole({{"f", Wrote("f.one", 1) + note}})) << bakCase.what;
    EXPECT_TRUE(ReadWholeFile(scratch + "/f.one.bak") == earlier) << bakCase.what;
    EXPECT_TRUE(ReadWholeFile(scratch + "/f.one.bak.old") == bakCase.bak) << bakCase.what;
    EXPECT_TRUE(ReadWholeFile(scratch + "/f.one") == BuildArchive({{"a.txt", "now"}})) << bakCase.what;
  }
  Put("f.one.bak", "cut");
  Put("f/a.txt", "later");  // a change, so that the pack replaces the archive
  Tree_t before = Tree();
  EXPECT_EQ(Pack({"f"}, false).standardOutput,
            PackerConsole({{"f",
                            "Error: Could not write the archive (f.one.bak is no whole archive, and something "
                            "stands at f.one.bak.old; move one of them away)"}}));
  EXPECT_EQ(Tree(), before) << "a .bak.old that stands is never replaced";
}

// Where no hard link can be made (FAT, exFAT), the earlier archive is copied: a copy that fails midway,
// on a disk that fills, leaves no .bak, and one cut short by a kill leaves only a temporary file, never a
// short .bak that a later pack would take for the first archive.
TEST_F(PackTest, ACopyOfTheEarlierArchiveIsWholeOrNotThere) {
  if (!FailingCallsAvailable()) GTEST_SKIP() << kNoFailingCalls;
  const std::string earlier = BuildArchive({{"a.bin", std::string(200000, 'e')}});
  Put("f/00_OrderList.txt", "a.bin\r\n");
  Put("f/a.bin", "now");
  Put("f.one", earlier);
  if (FullDiskAvailable()) {
    Tree_t before = Tree();
    RunOutcome full = Pack({"f"}, false, {0, 0, 0, false, 65536, {"ONE_FAIL_LINKAT=EPERM"}});
    EXPECT_EQ(full.standardOutput, PackerConsole({{"f", "Error: Could not write the archive (the disk is full)"}}));
    EXPECT_EQ(Tree(), before) << "no .bak and no temporary file";
  }

  RunOutcome cut =
      RunPacker({"f"}, scratch, {0, 0, 0, false, 0, {"ONE_FAIL_LINKAT=EPERM", "ONE_KILL_IN_NAMED_WRITE=1"}});
  EXPECT_NE(cut.exitStatus, 0) << "the kill came during the copy";
  EXPECT_FALSE(std::filesystem::exists(scratch + "/f.one.bak")) << "no short .bak";
  EXPECT_TRUE(ReadWholeFile(scratch + "/f.one") == earlier);

  EXPECT_EQ(Pack({"f"}, true, {0, 0, 0, false, 0, {"ONE_FAIL_LINKAT=EPERM"}}).standardOutput,
            PackerConsole({{"f", Wrote("f.one", 1) + "\n    Kept the earlier archive as f.one.bak"}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/f.one.bak") == earlier);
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
  Put("s/a.txt", "changed before the pack");
  PutUnpackedBefore("s", "a.txt\r\n");
  EXPECT_EQ(Run({"s.one"}, refused).standardOutput,
            ExpectedConsoleLines({{"s.one", {"Replaced from the archive: a.txt"}}}));
  EXPECT_EQ(Tree(), (Tree_t{{"s", "folder"},
                            {"s/00_OrderList.txt", File("a.txt\r\n")},
                            {"s/a.txt", File("second")},
                            {"s.one", File(BuildGamesArchive({{"a.txt", "second"}}))},
                            {"s.one.bak", File(BuildGamesArchive({{"a.txt", "first"}}))}}));
}

struct FolderFlushCase {
  const char* error;
  bool reported;  // EINVAL, ENOTSUP, ENOSYS: the file system cannot flush a folder, which is no failure
};

// Once the archive has its name, its folder is flushed; a disk that does not confirm it is not success.
// The .bak was made by then, and is told; the Wrote line is not.
TEST_F(PackTest, AFolderFlushThatFailsIsReported) {
  if (!FailingCallsAvailable()) GTEST_SKIP() << kNoFailingCalls;
  const FolderFlushCase cases[] = {{"EIO", true},     {"ENOSPC", true},   {"EDQUOT", true},
                                   {"EINVAL", false}, {"ENOTSUP", false}, {"ENOSYS", false}};
  for (const FolderFlushCase& flushCase : cases) {
    std::filesystem::remove_all(scratch);
    Put("s/00_OrderList.txt", "a.txt\r\n");
    Put("s/a.txt", "alpha");
    Put("s.one", "earlier");
    RunOutcome outcome =
        RunPacker({"s"}, scratch, {0, 0, 0, false, 0, {std::string("ONE_FAIL_FSYNC_FOLDER=") + flushCase.error}});
    EXPECT_EQ(outcome.exitStatus, flushCase.reported ? 1 : 0) << flushCase.error;
    std::string lines =
        flushCase.reported ? "Error: The archive was written, but the disk did not confirm it" : Wrote("s.one", 1);
    EXPECT_EQ(outcome.standardOutput, PackerConsole({{"s", lines + "\n    Kept the earlier archive as s.one.bak"}}))
        << flushCase.error;
    EXPECT_EQ(ReadWholeFile(scratch + "/s.one.bak"), "earlier") << flushCase.error;
    EXPECT_TRUE(ReadWholeFile(scratch + "/s.one") == BuildGamesArchive({{"a.txt", "alpha"}})) << flushCase.error;
  }
}

// A folder name so long that the archive's name fits the file system and its ".bak" does not: the
// earlier archive is kept where it is, and the line says what to do.
TEST_F(PackTest, ABakNameTooLongForTheFileSystemIsToldAndTheEarlierArchiveKept) {
  SKIP_ON_WINDOWS("the name's length is judged by the Linux file system under Wine, which Wine reports its own way");
  const std::string folder(251, 'f');  // "fff....one" is 255 bytes, its ".bak" 259
  Put(folder + "/00_OrderList.txt", "a.txt\r\n");
  Put(folder + "/a.txt", "alpha");
  Put(folder + ".one", "earlier");
  RunOutcome outcome = RunPacker({folder}, scratch);
  EXPECT_EQ(outcome.exitStatus, 1);
  std::string shownArchive = (folder + ".one").substr(0, 200) + "...";
  EXPECT_EQ(outcome.standardOutput, PackerConsole({{folder, "Error: " + shownArchive +
                                                                ".bak would be too long a name; the earlier archive is "
                                                                "kept (rename the folder, or move " +
                                                                shownArchive + " away)"}}));
  EXPECT_EQ(ReadWholeFile(scratch + "/" + folder + ".one"), "earlier");
}

struct AccessCase {
  const char* what;
  std::vector<std::string> failingCalls;
  const char* note;  // after "Note: NAME", or "" where all is kept
  const char* mode;  // the new file's mode bits afterwards
};

// A file replaced by a new one (the archive, and a member unpacked again) keeps the access list that
// shut a user out, and its user attributes; where the list cannot be set, the new file is its owner's
// alone, and a line says so.
TEST_F(PackTest, AReplacedFileKeepsItsAccessListAndUserAttributes) {
  SKIP_ON_WINDOWS("POSIX access lists and extended attributes are Linux's");
  if (gProgramUnderTest.withoutAccessLists) GTEST_SKIP() << "built without Linux's extended-attribute calls";
  Put("probe", "");
  if (CommandOutput("setfacl -m u:nobody:--- '" + scratch + "/probe' && setfattr -n user.probe -v 1 '" + scratch +
                    "/probe' && echo yes") != "yes\n") {
    GTEST_SKIP() << "no setfacl and setfattr here, or a scratch volume that takes no access lists or user attributes";
  }
  std::vector<AccessCase> cases = {{"all kept", {}, "", "644"}};
  if (FailingCallsAvailable()) {
    cases.push_back({"the access list refused",
                     {"ONE_FAIL_FSETXATTR=system.posix_acl_access"},
                     " keeps its mode but not its ACL, so only its owner may open it now",
                     "600"});
    cases.push_back({"a user attribute refused",
                     {"ONE_FAIL_FSETXATTR=user."},
                     " keeps its mode but not its extended attributes",
                     "644"});
  }
  for (const AccessCase& accessCase : cases) {
    std::filesystem::remove_all(scratch);
    Put("s/00_OrderList.txt", "a.txt\r\n");
    Put("s/a.txt", "alpha");
    ASSERT_EQ(RunPacker({"s"}, scratch).exitStatus, 0);
    std::string archive = scratch + "/s.one";
    ASSERT_EQ(std::system(("chmod 644 '" + archive + "' && setfacl -m u:nobody:--- '" + archive +
                           "' && setfattr -n user.mod -v tag '" + archive + "'")
                              .c_str()),
              0);
    std::string aclBefore = CommandOutput("getfacl -c '" + archive + "'");
    Put("s/a.txt", "alpha, edited");
    RunOutcome outcome = RunPacker({"s"}, scratch, {0, 0, 0, false, 0, accessCase.failingCalls});
    std::string lines = Wrote("s.one", 1) + "\n    Kept the earlier archive as s.one.bak";
    if (*accessCase.note != 0) lines += std::string("\n    Note: s.one") + accessCase.note;
    EXPECT_EQ(outcome.standardOutput, PackerConsole({{"s", lines}})) << accessCase.what;
    std::string aclAfter = CommandOutput("getfacl -c '" + archive + "'");
    if (*accessCase.note == 0) {
      EXPECT_EQ(aclAfter, aclBefore) << accessCase.what;
      EXPECT_EQ(CommandOutput("getfattr --only-values -n user.mod '" + archive + "'"), "tag") << accessCase.what;
    }
    EXPECT_EQ(aclAfter.find("user:nobody:r"), std::string::npos) << accessCase.what << ": nobody may not read it";
    EXPECT_EQ(CommandOutput("stat -c %a '" + archive + "'"), std::string(accessCase.mode) + "\n") << accessCase.what;
  }
}

// A replaced file with no access list of its own gives the new one none, whatever default the folder
// would give it: nobody, whom the folder's default lets in, may not read the member, the list or the
// archive that replaced a file shut to them. A new file gets what the folder gives, as any program's.
TEST_F(PackTest, AReplacedFileWithoutAnAccessListTakesNoneFromTheFolder) {
  SKIP_ON_WINDOWS("POSIX access lists are Linux's");
  if (gProgramUnderTest.withoutAccessLists) GTEST_SKIP() << "built without Linux's extended-attribute calls";
  Put("probe", "");
  if (CommandOutput("setfacl -m u:nobody:--- '" + scratch + "/probe' && echo yes") != "yes\n") {
    GTEST_SKIP() << "no setfacl here, or a scratch volume that takes no access lists";
  }
  Put("g/00_OrderList.txt", "a.txt\r\nb.txt\r\n");
  Put("g/a.txt", "alpha");
  Put("g/b.txt", "beta");
  ASSERT_EQ(RunPacker({"g"}, scratch).exitStatus, 0);
  ASSERT_EQ(std::system(("cd '" + scratch + "' && rm g/b.txt && chmod 640 g/a.txt g/00_OrderList.txt g.one && " +
                         "setfacl -d -m u:nobody:rwx g . && rm probe")
                            .c_str()),
            0);

  ASSERT_EQ(RunProgram({"g.one"}, scratch).exitStatus, 0);
  ASSERT_EQ(RunPacker({"g"}, scratch).exitStatus, 0);

  for (const char* replaced : {"g/a.txt", "g/00_OrderList.txt", "g.one"}) {
    std::string path = scratch + "/" + replaced;
    EXPECT_EQ(CommandOutput("getfacl -cp '" + path + "' | grep -c nobody; true"), "0\n")
        << replaced << ": it had no list";
    EXPECT_EQ(CommandOutput("stat -c %a '" + path + "'"), "640\n") << replaced;
  }
  EXPECT_EQ(CommandOutput("getfacl -cp '" + scratch + "/g/b.txt' | grep -c user:nobody:rwx"), "1\n")
      << "a new file keeps what the folder gives";
}

}  // namespace
