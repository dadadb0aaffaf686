// What the console says of the members an archive did not get written, and of those a later member
// replaced: each named with its reason, in archive order, ten at most of each kind.
#include <algorithm>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

#include "extractor_fixture.h"

namespace {

const char* const kReplaced = " (a later member names the same file)";

// The names a new user meets: a way out, a device, a line end, the order list, and a folder not there.
TEST_F(ExtractorTest, EveryMemberNotWrittenIsNamedWithItsReasonInArchiveOrder) {
  // ok.txt/b.bin: below a name that a file of the archive's holds.
  const std::vector<MemberSpec> members = {{"../up.txt", "u"},   {"CON", "c"},       {"ok.txt", "fine"},
                                           {"a\rb", "r"},        {"tex/a.dds", "t"}, {"00_orderlist.TXT", "l"},
                                           {"ok.txt/b.bin", "b"}};
  std::string orderList;
  for (const MemberSpec& member : members) orderList += member.name + "\r\n";
  Put("stage1.one", BuildArchive(members));

  RunOutcome outcome = Run({"stage1.one"});

  std::vector<std::pair<std::string, std::string>> notWritten = {{"../up.txt", "it would leave the folder"}};
  if (gProgramUnderTest.windows) notWritten.push_back({"CON", "a Windows device name"});
  notWritten.insert(notWritten.end(), {{"a\\x0Db", "its name holds a line end"},
                                       {"tex/a.dds", "its folder does not exist"},
                                       {"00_orderlist.TXT", "it names the order list"},
                                       {"ok.txt/b.bin", "its folder does not exist"}});
  std::vector<std::string> lines = NotWrittenLines(notWritten, members.size());
  lines.push_back("To write them, make these folders in stage1 and unpack again: tex, ok.txt");
  EXPECT_EQ(outcome.standardOutput, ExpectedConsoleLines({{"stage1.one", lines}}));
  EXPECT_EQ(outcome.exitStatus, 0);
  Tree_t expected = {{"00_OrderList.txt", File(orderList)}, {"ok.txt", File("fine")}};
  if (!gProgramUnderTest.windows) expected["CON"] = File("c");
  EXPECT_EQ(Folder("stage1"), expected);
}

// A refused name that would erase the error line above it on a terminal that acts on C1 controls (CSI A
// moves up a line, CSI 2K erases it) is shown as its bytes.
TEST_F(ExtractorTest, ANotWrittenNameThatWouldEraseLinesIsShownAsItsBytes) {
  SKIP_ON_WINDOWS("a member name is read in the code page there, which has no C1 controls");
  const std::string csi = "\xC2\x9B";
  const std::vector<MemberSpec> members = {{csi + "A" + csi + "2K" + csi + "A" + csi + "2K/../x", "x"}};
  Put("a.one", BuildArchive(members));

  EXPECT_EQ(
      Run({"a.one"}).standardOutput,
      ExpectedConsoleLines(
          {{"a.one", NotWrittenLines(
                         {{"\\xC2\\x9BA\\xC2\\x9B2K\\xC2\\x9BA\\xC2\\x9B2K/../x", "it would leave the folder"}}, 1)}}));
}

// Members not written for want of a folder end with one line that names the folders to make: for each,
// the first folder of its path that does not exist, each once, in archive order, ten at most.
TEST_F(ExtractorTest, TheFoldersToMakeAreNamedOnceEachInArchiveOrder) {
  std::vector<MemberSpec> members = {{"tex/grass.dds", "g"},
                                     {"snd/hit 01.wav", "h"},
                                     {"tex/sky.dds", "s"},
                                     {"have/deep/x.bin", "x"},
                                     {"readme.txt", "r"}};
  std::vector<std::pair<std::string, std::string>> notWritten;
  for (const MemberSpec& member : members) {
    if (member.name != "readme.txt") notWritten.push_back({member.name, "its folder does not exist"});
  }
  Put("stage1.one", BuildArchive(members));
  PutFolder("stage1/have");
  std::vector<std::string> lines = NotWrittenLines(notWritten, members.size());
  lines.push_back("To write them, make these folders in stage1 and unpack again: tex, snd, have/deep");
  EXPECT_EQ(Run({"stage1.one"}).standardOutput, ExpectedConsoleLines({{"stage1.one", lines}}));

  members.clear();
  std::string folders;
  for (int index = 10; index < 22; ++index) {
    members.push_back({"d" + std::to_string(index) + "/m", "m"});
    if (index < 20) folders += (folders.empty() ? "" : ", ") + std::string("d") + std::to_string(index);
  }
  Put("many.one", BuildArchive(members));
  std::string output = Run({"many.one"}).standardOutput;
  output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
  EXPECT_NE(output.find("\n    To write them, make these folders in many and unpack again: " + folders + ", ...\n"),
            std::string::npos)
      << output;
}

// Past ten of a kind, the rest are counted; the members not kept come after those not written, whatever
// their place in the archive.
TEST_F(ExtractorTest, MembersOfEachKindAreNamedTenAtMostAndNotWrittenComesFirst) {
  std::vector<MemberSpec> members;
  std::vector<std::string> lines = {"Error: 11 of 35 members were not written"};
  std::vector<std::string> notKept;
  for (int index = 0; index < 12; ++index) members.push_back({"twice" + std::to_string(index), "first"});
  for (int index = 0; index < 12; ++index) members.push_back({"twice" + std::to_string(index), "second"});
  for (int index = 0; index < 11; ++index) {
    members.push_back({"none/m" + std::to_string(index), "lost"});
    if (index < 10) lines.push_back("Not written: none/m" + std::to_string(index) + " (its folder does not exist)");
  }
  lines.push_back("... and 1 more not written");
  lines.push_back("To write them, make these folders in x and unpack again: none");
  for (int index = 0; index < 10; ++index) lines.push_back("Not kept: twice" + std::to_string(index) + kReplaced);
  lines.push_back("... and 2 more not kept");
  Put("x.one", BuildArchive(members));

  RunOutcome outcome = Run({"x.one"});

  EXPECT_EQ(outcome.standardOutput, ExpectedConsoleLines({{"x.one", lines}}));
  EXPECT_EQ(Folder("x").at("twice11"), File("second"));
}

// A later member that could not be written leaves the earlier one's file in place: nothing was
// replaced, so only the failure is told.
TEST_F(ExtractorTest, AnEarlierMemberWhoseLaterNamesakeFailedIsNotToldAsReplaced) {
  SKIP_ON_WINDOWS("the file-size cap that makes the later member fail is a POSIX matter");
  Put("x.one", BuildArchive({{"a.bin", "small"}, {"b.bin", "b"}, {"a.bin", std::string(5000, 'B')}}));

  RunOutcome outcome = Run({"x.one"}, {0, 1000, 0, false});

  EXPECT_EQ(outcome.standardOutput,
            ExpectedConsoleLines({{"x.one", NotWrittenLines({{"a.bin", "the file is too big for this system"}}, 3)}}));
  EXPECT_EQ(Folder("x"), (Tree_t{{"00_OrderList.txt", File("a.bin\r\nb.bin\r\na.bin\r\n")},
                                 {"a.bin", File("small")},
                                 {"b.bin", File("b")}}));
}

// Windows takes names that differ in letter case, and "\" for "/", for one file: the earlier member is
// gone, and said to be.
TEST_F(ExtractorTest, NamesWindowsTakesForOneFileAreToldAsReplaced) {
  if (!gProgramUnderTest.windows) GTEST_SKIP() << "Linux takes these names for files of their own";
  PutFolder("x/Tex");
  Put("x.one", BuildArchive({{"a.txt", "first"}, {"tex\\B.dds", "b1"}, {"A.TXT", "second"}, {"TEX/b.DDS", "b2"}}));

  RunOutcome outcome = Run({"x.one"});

  EXPECT_EQ(
      outcome.standardOutput,
      ExpectedConsoleLines(
          {{"x.one", {std::string("Not kept: a.txt") + kReplaced, std::string("Not kept: tex\\B.dds") + kReplaced}}}));
  Tree_t folder = Folder("x");
  EXPECT_EQ(folder.size(), 4u) << "the list, the folder and one file for each pair";
  for (const auto& entry : folder) {
    if (entry.first != "00_OrderList.txt" && entry.second != "folder") {
      EXPECT_TRUE(entry.second == File("second") || entry.second == File("b2")) << entry.first;
    }
  }
}

// A short name is another name of its file: a member by that name replaces the file of the long name, and
// is told so, and never reaches the order list that stands.
TEST_F(ExtractorTest, AShortNameIsTheFileItNames) {
  SKIP_OFF_WINDOWS("only Windows gives a file a second, short, name");
  std::string shortName = ShortNameOf(scratch + "/probe", "LongFileName.txt");
  std::string listShortName = ShortNameOf(scratch + "/probe", "00_OrderList.txt");
  ASSERT_NE(shortName.find('~'), std::string::npos) << "Wine gave no short name: " << shortName;
  ASSERT_NE(listShortName.find('~'), std::string::npos) << "Wine gave no short name: " << listShortName;

  Put("fresh.one", BuildArchive({{"LongFileName.txt", "first"}, {shortName, "second"}}));
  Put("again.one", BuildArchive({{listShortName, "not a list"}}));
  PutFolder("again");
  Put("again/00_OrderList.txt", "my own list\r\n");
  RunOutcome outcome = Run({"fresh.one", "again.one"});

  EXPECT_EQ(
      outcome.standardOutput,
      ExpectedConsoleLines(
          {{"fresh.one", {std::string("Not kept: LongFileName.txt") + kReplaced}},
           {"again.one",
            {"Error: 1 of 1 members were not written", "Not written: " + listShortName + " (it names the order list)",
             "Kept the file that stands: 00_OrderList.txt (it differs from the archive's; delete it to unpack it "
             "again)",
             "To unpack every member anew, move again away and unpack again",
             "Note: again holds no record of what this program wrote there, so every file that differs was "
             "kept"}}}));
  EXPECT_EQ(Folder("fresh"), (Tree_t{{"00_OrderList.txt", File("LongFileName.txt\r\n" + shortName + "\r\n")},
                                     {"LongFileName.txt", File("second")}}));
  EXPECT_EQ(Folder("again"), (Tree_t{{"00_OrderList.txt", File("my own list\r\n")}}));
}

// In a folder that stood, a member whose short name (here a folder's, on its way) reaches the file an
// earlier member of this archive wrote replaces it as a later namesake does, and the earlier one is told:
// that file is no user's work, though no judgement made before the writing could know the short name.
TEST_F(ExtractorTest, AShortNameReachingAFileThisRunWroteReplacesIt) {
  SKIP_OFF_WINDOWS("only Windows gives a folder a second, short, name");
  std::string shortName = ShortNameOf(scratch + "/probe", "LongFolderName");
  ASSERT_NE(shortName.find('~'), std::string::npos) << "Wine gave no short name: " << shortName;
  PutFolder("x/LongFolderName/inner");
  Put("x.one", BuildArchive({{"LongFolderName/inner/a.txt", "first"}, {shortName + "/inner/a.txt", "second"}}));

  RunOutcome outcome = Run({"x.one"});

  EXPECT_EQ(outcome.standardOutput,
            ExpectedConsoleLines({{"x.one", {std::string("Not kept: LongFolderName/inner/a.txt") + kReplaced}}}));
  EXPECT_EQ(Folder("x").at("LongFolderName/inner/a.txt"), File("second"));
}

// A member unpacked again over a file whose access list cannot be set on the new one: the member is its
// owner's alone, and said to be.
TEST_F(ExtractorTest, AMemberThatLostTheReplacedFilesAccessListIsNoted) {
  SKIP_ON_WINDOWS("POSIX access lists are Linux's");
  if (gProgramUnderTest.withoutAccessLists) GTEST_SKIP() << "built without Linux's extended-attribute calls";
  if (!FailingCallsAvailable()) GTEST_SKIP() << kNoFailingCalls;
  Put("x.one", BuildArchive({{"a.txt", "new"}, {"b.txt", "b"}}));
  Put("x/a.txt", "old");
  std::string member = scratch + "/x/a.txt";
  if (std::system(("chmod 644 '" + member + "' && setfacl -m u:nobody:--- '" + member + "' 2>/dev/null").c_str()) !=
      0) {
    GTEST_SKIP() << "no setfacl here, or a scratch volume that takes no access lists";
  }
  PutUnpackedBefore("x", "a.txt\r\nb.txt\r\n");
  RunOutcome outcome = Run({"x.one"}, {0, 0, 0, false, 0, {"ONE_FAIL_FSETXATTR=system.posix_acl_access"}});
  EXPECT_EQ(
      outcome.standardOutput,
      ExpectedConsoleLines({{"x.one",
                             {"Replaced from the archive: a.txt",
                              "Note: a.txt keeps its mode but not its ACL, so only its owner may open it now"}}}));
  EXPECT_EQ(std::filesystem::status(member).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(ReadWholeFile(member), "new");
}

// The PID namespace this test runs in, as the program's temporary names give it on POSIX.
std::string OwnPidNamespace() {
  struct stat self = {};
  return stat("/proc/self/ns/pid", &self) == 0 ? std::to_string(self.st_ino) : "0";
}

// Unpacking again into a folder clears what an ended run of ours left there (a temporary file a cut left
// with its name), and nothing else: not another name or spelling, a fresh file, a live run's, a run's of
// another PID namespace (a container, whose PIDs mean other processes here), or another user's.
TEST_F(ExtractorTest, AnEndedRunsLeftoversAreRemovedAndNothingElse) {
  const std::string pidNamespace = gProgramUnderTest.windows ? "" : OwnPidNamespace() + "-";
  const std::string ended = ".one-" + pidNamespace + "4000000-";  // past any process number this system gives
  const auto now = std::filesystem::file_time_type::clock::now();
  const auto old = now - std::chrono::minutes(11);
  struct LeftoverCase {
    std::string name;
    int minutesAgo;  // when it was last changed
    bool removed;
  };
  std::vector<LeftoverCase> cases = {{ended + "0.tmp", 11, true},
                                     {ended + "99.tmp", 11, true},
                                     {ended + "1.tmp", 0, false},  // changed within ten minutes
                                     {ended + "3.tmp", 5, false},
                                     {ended + "0.tmp.bak", 11, false},
                                     {ended + "100.tmp", 11, false},  // past the attempts a run makes
                                     {ended + "07.tmp", 11, false},   // a spelling of no run's
                                     {".one-" + pidNamespace + "04000000-0.tmp", 11, false},
                                     {".one-" + pidNamespace + "4000000-x.tmp", 11, false},
                                     {"one-" + pidNamespace + "4000000-3.tmp", 11, false}};
  if (!gProgramUnderTest.windows) {
    cases.push_back({".one-" + pidNamespace + std::to_string(getpid()) + "-0.tmp", 11, false});  // running
    cases.push_back({".one-1" + pidNamespace + "4000000-0.tmp", 11, false});  // another PID namespace's
    cases.push_back({".one-4000000-0.tmp", 11, false});                       // no PID namespace
  }
  Put("x.one", BuildArchive({{"a.txt", "alpha"}}));
  for (const LeftoverCase& leftover : cases) {
    Put("x/" + leftover.name, "left");
    std::filesystem::last_write_time(scratch + "/x/" + leftover.name, now - std::chrono::minutes(leftover.minutesAgo));
  }
  PutFolder("x/" + ended + "2.tmp");
  std::filesystem::last_write_time(scratch + "/x/" + ended + "2.tmp", old);
  bool otherUser = !gProgramUnderTest.windows && geteuid() == 0;
  if (otherUser) {
    Put("x/" + ended + "4.tmp", "theirs");
    std::filesystem::last_write_time(scratch + "/x/" + ended + "4.tmp", old);
    ASSERT_EQ(chown((scratch + "/x/" + ended + "4.tmp").c_str(), 65534, 65534), 0);
  }

  EXPECT_EQ(Run({"x.one"}).standardOutput, ExpectedConsole({{"x.one", ""}}));

  for (const LeftoverCase& leftover : cases) {
    EXPECT_EQ(std::filesystem::exists(scratch + "/x/" + leftover.name), !leftover.removed) << leftover.name;
  }
  EXPECT_TRUE(std::filesystem::is_directory(scratch + "/x/" + ended + "2.tmp"));
  if (otherUser) {
    EXPECT_TRUE(std::filesystem::exists(scratch + "/x/" + ended + "4.tmp"));
  }
  EXPECT_EQ(ReadWholeFile(scratch + "/x/a.txt"), "alpha");
}

}  // namespace
