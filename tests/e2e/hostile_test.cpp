// Damaged and hostile archives: what is extracted, what is refused, and that nothing outside the
// output folder changes.
#include <iostream>
#include <regex>
#include <unistd.h>

#include "extractor_fixture.h"

namespace {

struct DamagedCase {
  const char* what;
  std::string archive;
  Tree_t folder;
  const char* errorLine;
};

TEST_F(ExtractorTest, DamagedArchivesYieldWhatIsIntactAndSaySoOnce) {
  const std::string data = "data";
  const DamagedCase cases[] = {
      {"entry table runs past the end",
       BuildRawArchive(3, {{"a", 72, 4}}, data),
       {{"00_OrderList.txt", File("a\r\n")}, {"a", File("data")}},
       "Archive is damaged: 2 of 3 members were not extracted"},
      {"data runs past the end",
       BuildRawArchive(2, {{"a", 136, 4}, {"b", 138, 3}}, data),
       {{"00_OrderList.txt", File("a\r\nb\r\n")}, {"a", File("data")}},
       "Archive is damaged: 1 of 2 members were not extracted"},
      {"offset plus size wraps at 32 bits",
       BuildRawArchive(2, {{"a", 136, 4}, {"b", 0xFFFFFFF0u, 0x20}}, data),
       {{"00_OrderList.txt", File("a\r\nb\r\n")}, {"a", File("data")}},
       "Archive is damaged: 1 of 2 members were not extracted"},
      {"largest entry count",
       BuildRawArchive(0xFFFFFFFFu, {{"a", 72, 4}}, data),
       {{"00_OrderList.txt", File("a\r\n")}, {"a", File("data")}},
       "Archive is damaged: 4294967294 of 4294967295 members were not extracted"},
      {"entry cut after its name field",
       BuildRawArchive(1, {{"a", 72, 4}}, "").substr(0, 8 + 56 + 3),
       {{"00_OrderList.txt", File("a\r\n")}},
       "Archive is damaged: 1 of 1 members were not extracted"},
      {"count promises entries, the file ends after the header",
       BuildRawArchive(2, {}, ""),
       {{"00_OrderList.txt", File("")}},
       "Archive is damaged: 2 of 2 members were not extracted"},
  };
  for (const DamagedCase& damagedCase : cases) {
    std::filesystem::remove_all(scratch + "/x");
    Put("x.one", damagedCase.archive);
    RunOutcome outcome = Run({"x.one"});
    EXPECT_EQ(outcome.exitStatus, 0) << damagedCase.what;
    EXPECT_EQ(outcome.standardOutput, ExpectedConsole({{"x.one", damagedCase.errorLine}})) << damagedCase.what;
    EXPECT_EQ(Folder("x"), damagedCase.folder) << damagedCase.what;
  }
}

// Files around the output folder that no archive may touch.
class HostileNameTest : public ExtractorTest {
 protected:
  void PutSentinels() {
    Put("victim.txt", "victim");
    Put("outside/sentinel.txt", "sentinel");
    Put("work/neighbour.txt", "neighbour");
  }

  // Writes work/evil.one: every name in `forgedNames` with forged data, then `keptName` with "fine".
  // Yields the order list it must get.
  std::string PutForgedArchive(const std::vector<std::string>& forgedNames, const std::string& keptName) {
    std::vector<MemberSpec> members;
    std::string orderList;
    for (const std::string& name : forgedNames) {
      members.push_back({name, "forged"});
      orderList += name + "\r\n";
    }
    members.push_back({keptName, "fine"});
    orderList += keptName + "\r\n";
    Put("work/evil.one", BuildArchive(members));
    return orderList;
  }

  // Runs the archive alone: each forged name told with `reason`, and the scratch tree exactly as expected.
  void RunAndExpectTree(const std::vector<std::string>& forgedNames, const std::string& reason,
                        const Tree_t& expected) {
    RunOutcome outcome = Run({"work/evil.one"});
    std::vector<std::pair<std::string, std::string>> notWritten;
    for (const std::string& name : forgedNames) notWritten.push_back({name, reason});
    EXPECT_EQ(outcome.standardOutput,
              ExpectedConsoleLines({{"work/evil.one", NotWrittenLines(notWritten, forgedNames.size() + 1)}}));
    EXPECT_EQ(Tree(), expected);
  }
};

// Each name would write a file if the rule let it through: what it would reach is there (work/outside,
// the folder "a" in the output folder), and on POSIX "\\" and ":" are plain name bytes.
TEST_F(HostileNameTest, NamesThatWouldLeaveTheFolderAreListedButNotWritten) {
  PutSentinels();
  Put("work/outside/sentinel.txt", "sentinel");
  PutFolder("work/evil/a");
  std::vector<std::string> refused = {
      "../victim.txt",
      "../../victim.txt",
      "a/../../victim.txt",
      "..\\victim.txt",
      "a\\..\\..\\victim.txt",
      "../outside/new.txt",
      "/victim.txt",
      "/a/new.txt",
      "\\victim.txt",
      "C:victim.txt",
      "c:",
      "z:\\victim.txt",
  };
  if (gProgramUnderTest.windows) {
    // Windows drops trailing dots and spaces, so these are ".." there and plain folder names elsewhere.
    refused.insert(refused.end(), {".. /victim.txt", ".../victim.txt", "a/.. /../victim.txt"});
  }
  std::string orderList = PutForgedArchive(refused, "ok.bin");
  Tree_t expected = Tree();
  expected["work/evil/00_OrderList.txt"] = File(orderList);
  expected["work/evil/ok.bin"] = File("fine");

  RunAndExpectTree(refused, "it would leave the folder", expected);
}

struct LinkCase {
  const char* link;  // below the scratch folder
  std::string target;
  std::vector<std::string> namesThroughIt;
  bool leadsToFolder;  // Wine shows only these as links; a link to a file it shows as the file
};

// Each link leads out of the output folder, to where a write would land if the link were followed.
TEST_F(HostileNameTest, SymbolicLinksInTheFolderAreNotWrittenThrough) {
  PutSentinels();
  PutFolder("work/evil/real");
  const LinkCase cases[] = {
      {"work/evil/escape", scratch + "/outside", {"escape/new.txt", "./escape/new.txt"}, true},
      {"work/evil/real/inner_link", "../../../outside", {"real/inner_link/x", "real//inner_link/y"}, true},
      {"work/evil/member_link", scratch + "/outside/sentinel.txt", {"member_link"}, false},
      {"work/evil/dangling", scratch + "/outside/not_yet.txt", {"dangling"}, false},
  };
  std::vector<std::string> names;
  for (const LinkCase& linkCase : cases) {
    if (gProgramUnderTest.windows && !linkCase.leadsToFolder) {
      std::cout << "not under Wine: " << linkCase.link
                << " (Wine shows a Linux link to a file as that file, so no Windows program sees it as a link)\n";
      continue;
    }
    std::string linkPath = scratch + "/" + linkCase.link;
    ASSERT_EQ(symlink(linkCase.target.c_str(), linkPath.c_str()), 0) << linkCase.link;
    ASSERT_TRUE(std::filesystem::is_symlink(linkPath)) << linkCase.link;
    names.insert(names.end(), linkCase.namesThroughIt.begin(), linkCase.namesThroughIt.end());
  }
  std::string orderList = PutForgedArchive(names, "real/ok.bin");
  Tree_t expected = Tree();
  expected["work/evil/00_OrderList.txt"] = File(orderList);
  expected["work/evil/real/ok.bin"] = File("fine");

  RunAndExpectTree(names, "a link stands in the way", expected);
}

struct PlatformNameCase {
  std::string name;
  bool writtenOnPosix;
  bool writtenOnWindows;
  const char* pathWritten;  // where the member lands, relative to the output folder
  const char* reason;       // where it is refused
  const char* shownName;    // as the console shows it
};

TEST_F(ExtractorTest, NamesThatOnlyOnePlatformRefuses) {
  const char* device = "a Windows device name";
  const char* notForWindows = "Windows cannot hold this name";
  const PlatformNameCase cases[] = {
      {"CON", true, false, "CON", device, "CON"},
      {"nul.txt", true, false, "nul.txt", device, "nul.txt"},
      {"sub\\Com1.log", true, false, "sub\\Com1.log", device, "sub\\Com1.log"},
      {"conout$", true, false, "conout$", device, "conout$"},
      // Refused everywhere: the volume may ignore letter case.
      {"00_orderlist.TXT", false, false, "", "it names the order list", "00_orderlist.TXT"},
      {"00_OrderList.txt.", true, false, "00_OrderList.txt.", "it names the order list", "00_OrderList.txt."},
      {"what?", true, false, "what?", notForWindows, "what?"},
      {"tab\tname", true, false, "tab\tname", notForWindows, "tab\\x09name"},
      {"sub\\x.bin", true, true, gProgramUnderTest.windows ? "sub/x.bin" : "sub\\x.bin", "", ""},
  };
  PutFolder("x/sub");
  std::vector<MemberSpec> members;
  std::string orderList;
  Tree_t expected = {{"sub", "folder"}};
  std::vector<std::pair<std::string, std::string>> notWritten;
  for (const PlatformNameCase& nameCase : cases) {
    members.push_back({nameCase.name, "from " + nameCase.name});
    orderList += nameCase.name + "\r\n";
    if (gProgramUnderTest.windows ? nameCase.writtenOnWindows : nameCase.writtenOnPosix) {
      expected[nameCase.pathWritten] = File("from " + nameCase.name);
    } else {
      notWritten.push_back({nameCase.shownName, nameCase.reason});
    }
  }
  expected["00_OrderList.txt"] = File(orderList);
  Put("x.one", BuildArchive(members));

  RunOutcome outcome = Run({"x.one"});

  EXPECT_EQ(outcome.standardOutput, ExpectedConsoleLines({{"x.one", NotWrittenLines(notWritten, members.size())}}));
  EXPECT_EQ(Folder("x"), expected);
}

TEST_F(ExtractorTest, AWriteCutShortIsReportedAndLeavesNoPartialMember) {
  SKIP_ON_WINDOWS("the file-size cap that stands in for a full disk is a POSIX matter");
  Put("x.one",
      BuildArchive({{"small.bin", std::string(100, 's')}, {"big.bin", std::string(5000, 'b')}, {"after.bin", "a"}}));
  RunOutcome outcome = Run({"x.one"}, {0, 1000, 0, false});
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(
      outcome.standardOutput,
      ExpectedConsoleLines({{"x.one", NotWrittenLines({{"big.bin", "the file is too big for this system"}}, 3)}}));
  EXPECT_EQ(Folder("x"), (Tree_t{{"00_OrderList.txt", File("small.bin\r\nbig.bin\r\nafter.bin\r\n")},
                                 {"small.bin", File(std::string(100, 's'))},
                                 {"after.bin", File("a")}}));
}

TEST_F(ExtractorTest, AnOrderListCutShortIsReported) {
  SKIP_ON_WINDOWS("the file-size cap that stands in for a full disk is a POSIX matter");
  std::vector<MemberSpec> members;
  for (int index = 0; index < 100; ++index) members.push_back({"member_" + std::to_string(index), ""});
  Put("x.one", BuildArchive(members));
  RunOutcome outcome = Run({"x.one"}, {0, 500, 0, false});
  EXPECT_EQ(outcome.standardOutput,
            ExpectedConsoleLines({{"x.one",
                                   {"Error: The order list could not be written in full",
                                    "Note: the record in x of what this program wrote there could not be saved (the "
                                    "file is too big for this system), so unpacking again will keep every file that "
                                    "differs"}}}));
  Tree_t folder = Folder("x");
  EXPECT_EQ(folder.size(), 100u) << "every member is still written";
  EXPECT_EQ(folder.count("00_OrderList.txt"), 0u) << "no list cut short is left";
}

// An archive whose entries all point at one blob: a few megabytes that would write terabytes.
std::string BombArchive(uint32_t entryCount, uint32_t blobSize) {
  std::vector<RawEntry> entries;
  uint32_t blobOffset = 8 + 64 * entryCount;
  for (uint32_t index = 0; index < entryCount; ++index) {
    char name[16];
    snprintf(name, sizeof name, "m%06u", index);
    entries.push_back({name, blobOffset, blobSize});
  }
  return BuildRawArchive(entryCount, entries, "");
}

// Members that add up to more than the disk has free are not written at all: one line says what they
// need, no folder is left, and the disk is not filled for nothing. The blob is a hole in the archive
// file, and a file-size cap keeps a run that writes anyway from filling the disk.
TEST_F(ExtractorTest, MembersThatCannotFitTheDiskAreNotWrittenAtAll) {
  const uint32_t kBlob = 64u << 20;
  std::string table = BombArchive(100000, kBlob);
  Put("bomb.one", table);
  std::filesystem::resize_file(scratch + "/bomb.one", table.size() + kBlob);

  RunOutcome outcome = Run({"bomb.one"}, {0, 1u << 20, 0, false});

  const std::regex line(
      "\\.one extractor - by Quorvin\r?\n\r?\n -> bomb\\.one\r?\n    Error: The members need 6710\\.9 GB and the disk "
      "has [0-9]+\\.[0-9] [GM]B free\r?\n\r?\nPress enter key to exit\\.\\.\\.\r?\n");
  EXPECT_TRUE(std::regex_match(outcome.standardOutput, line)) << outcome.standardOutput.substr(0, 2000);
  EXPECT_FALSE(std::filesystem::exists(scratch + "/bomb")) << "the folder it made is removed again";
}

// Members whose names are refused write nothing, so they need no room: a bomb made of them writes the one
// safe member beside them.
TEST_F(ExtractorTest, MembersOfRefusedNamesNeedNoRoomOnTheDisk) {
  const uint32_t kBlob = 64u << 20;
  const uint32_t kRefused = 100000;
  std::vector<RawEntry> entries;
  const uint32_t blobOffset = 8 + 64 * (kRefused + 1);
  for (uint32_t index = 0; index < kRefused; ++index) {
    char name[16];
    snprintf(name, sizeof name, "../m%06u", index);
    entries.push_back({name, blobOffset, kBlob});
  }
  entries.push_back({"safe.txt", blobOffset, 5});
  Put("bomb.one", BuildRawArchive(kRefused + 1, entries, "safe!"));
  std::filesystem::resize_file(scratch + "/bomb.one", blobOffset + kBlob);

  RunOutcome outcome = Run({"bomb.one"}, {0, 1u << 20, 0, false});

  EXPECT_EQ(outcome.standardOutput.find("The members need"), std::string::npos)
      << outcome.standardOutput.substr(0, 2000);
  EXPECT_EQ(ReadWholeFile(scratch + "/bomb/safe.txt"), "safe!");
}

struct FitCase {
  const char* what;
  bool standing;  // the members' files stand already, as large as the members
  const char* line;
};

// Only what the members add beyond the files they replace counts: over its own earlier output the same
// archive fits a disk it did not fit fresh. An earlier folder the members do not fit is left as it was.
TEST_F(ExtractorTest, MembersFitTheDiskByWhatTheyAddBeyondTheFilesTheyReplace) {
  SKIP_ON_WINDOWS("the full disk is a tmpfs mounted in a mount namespace, which Wine's server stands outside");
  if (!FullDiskAvailable()) GTEST_SKIP() << "this system lets no tmpfs be mounted inside unshare -m";
  const uint32_t kBlob = 64u << 10;
  const FitCase cases[] = {
      // The room as the volume reports it, 4 MiB, rounded down: 4.19 MB is never shown as 4.2 MB.
      {"fresh", false, "Error: The members need 13.2 MB and the disk has 4.1 MB free\n"},
      {"over its own output", true, nullptr},
  };
  for (const FitCase& fitCase : cases) {
    std::filesystem::remove_all(scratch);
    std::string table = BombArchive(200, kBlob);
    Put("x.one", table + std::string(kBlob, 'b'));
    std::string listText;
    for (uint32_t index = 0; fitCase.standing && index < 200; ++index) {
      char name[16];
      snprintf(name, sizeof name, "m%06u", index);
      Put(std::string("x/") + name, std::string(kBlob, 's'));
      listText += std::string(name) + "\r\n";
    }
    if (fitCase.standing) PutUnpackedBefore("x", listText);  // a rerun that replaces them all

    RunOutcome outcome = Run({"x.one"}, {0, 0, 0, false, 4u << 20});

    if (fitCase.line == nullptr) {
      std::vector<std::string> replaced;
      for (int index = 0; index < 10; ++index)
        replaced.push_back("Replaced from the archive: m00000" + std::to_string(index));
      replaced.push_back("... and 190 more replaced");
      EXPECT_EQ(outcome.standardOutput, ExpectedConsoleLines({{"x.one", replaced}})) << fitCase.what;
      Tree_t folder = Folder("x");
      EXPECT_EQ(folder.size(), 201u) << fitCase.what;
      EXPECT_EQ(folder["m000199"], File(std::string(kBlob, 'b'))) << fitCase.what;
    } else {
      EXPECT_EQ(outcome.standardOutput.find(std::string("\n    ") + fitCase.line) != std::string::npos, true)
          << fitCase.what << ": " << outcome.standardOutput.substr(0, 2000);
      EXPECT_FALSE(std::filesystem::exists(scratch + "/x")) << fitCase.what;
    }
  }
}

// Members of one name write one file: eight entries over one blob need the blob once, and once more for
// the temporary file that replaces it, not eight times; eight names need it eight times.
TEST_F(ExtractorTest, MembersOfOneNameCountOnceAgainstTheFreeRoom) {
  SKIP_ON_WINDOWS("the full disk is a tmpfs mounted in a mount namespace, which Wine's server stands outside");
  if (!FullDiskAvailable()) GTEST_SKIP() << "this system lets no tmpfs be mounted inside unshare -m";
  const uint32_t kBlob = 1u << 20;
  for (bool oneName : {true, false}) {
    std::filesystem::remove_all(scratch);
    std::vector<RawEntry> entries;
    const uint32_t blobOffset = 8 + 64 * 8;
    for (int index = 0; index < 8; ++index) {
      entries.push_back({oneName ? "m.bin" : "m" + std::to_string(index) + ".bin", blobOffset, kBlob});
    }
    Put("x.one", BuildRawArchive(8, entries, std::string(kBlob, 'b')));
    RunOutcome outcome = Run({"x.one"}, {0, 0, 0, false, 4u << 20});
    if (oneName) {
      EXPECT_EQ(outcome.standardOutput.find("The members need"), std::string::npos) << outcome.standardOutput;
      EXPECT_EQ(ReadWholeFile(scratch + "/x/m.bin"), std::string(kBlob, 'b'));
    } else {
      EXPECT_NE(outcome.standardOutput.find("Error: The members need 8.4 MB and the disk has 4.1 MB free"),
                std::string::npos)
          << outcome.standardOutput;
      EXPECT_FALSE(std::filesystem::exists(scratch + "/x"));
    }
  }
}

class LostOutputTest : public ExtractorTest, public ::testing::WithParamInterface<LimitsRow> {};

// Where both a member and the order list are lost, each is told: neither line hides the other.
TEST_P(LostOutputTest, AMemberAndTheOrderListBothLostAreBothReported) {
  SKIP_ON_WINDOWS("the file-size cap and the full disk are set up with POSIX calls here");
  if (GetParam().limits.diskRoom != 0 && !FullDiskAvailable()) {
    GTEST_SKIP() << "this system lets no tmpfs be mounted inside unshare -m";
  }
  std::vector<MemberSpec> members;
  std::string orderList;
  for (int index = 0; index < 100; ++index) {
    members.push_back({"member_" + std::to_string(index) + std::string(40, 'n'), ""});
    orderList += members.back().name + "\r\n";
  }
  members.push_back({"big.bin", std::string(9000, 'b')});
  ASSERT_GT(orderList.size(), 4096u) << "the list alone passes the limit";
  Put("x.one", BuildArchive(members));
  RunOutcome outcome = Run({"x.one"}, GetParam().limits);
  const char* reason = GetParam().limits.diskRoom != 0 ? "the disk is full" : "the file is too big for this system";
  EXPECT_EQ(outcome.standardOutput, ExpectedConsoleLines({{"x.one",
                                                           {"Error: 1 of 101 members were not written",
                                                            "Error: The order list could not be written in full",
                                                            std::string("Not written: big.bin (") + reason + ")",
                                                            std::string("Note: the record in x of what this program "
                                                                        "wrote there could not be saved (") +
                                                                reason +
                                                                "), so unpacking again will keep every file that "
                                                                "differs"}}}));
  Tree_t folder = Folder("x");
  EXPECT_EQ(folder.size(), 100u) << "the empty members, and no member or list cut short";
  EXPECT_EQ(folder.count("big.bin") + folder.count("00_OrderList.txt"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, LostOutputTest,
                         ::testing::Values(LimitsRow{"FileSizeLimit", {0, 4096, 0, false}},
                                           LimitsRow{"FullDisk", {0, 0, 0, false, 4096}}),
                         RowName<LimitsRow>);

// The order list cannot name such a member back, so it is not written, and the run says so.
TEST_F(ExtractorTest, NamesWithALineEndAreListedAndCountedAsNotWritten) {
  const std::vector<MemberSpec> members = {
      {"a\rb.bin", "carriage return"}, {"c\nd.bin", "line feed"}, {"e\r\nf.bin", "both"}, {"ok.bin", "fine"}};
  std::string orderList;
  for (const MemberSpec& member : members) orderList += member.name + "\r\n";
  Put("x.one", BuildArchive(members));
  RunOutcome outcome = Run({"x.one"});
  // Shown with the line ends as bytes, so that each line of the console is one member's.
  const char* lineEnd = "its name holds a line end";
  EXPECT_EQ(
      outcome.standardOutput,
      ExpectedConsoleLines(
          {{"x.one",
            NotWrittenLines({{"a\\x0Db.bin", lineEnd}, {"c\\x0Ad.bin", lineEnd}, {"e\\x0D\\x0Af.bin", lineEnd}}, 4)}}));
  EXPECT_EQ(Folder("x"), (Tree_t{{"00_OrderList.txt", File(orderList)}, {"ok.bin", File("fine")}}));
}

}  // namespace
