// Unpacking over a folder that stands: a file that differs from its member is replaced only where the
// folder's record says this program wrote those very bytes there (or began to, in a run cut short); any
// other is the user's work, kept and told, at this run and at every later one. File times play no part.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "extractor_fixture.h"
#include "record_builder.h"

namespace {

// The list as an unpack writes it: each member's name in archive order, ended by CR LF. It serves
// both as the standing list and as the expected one.
const char kListOfTwo[] = "a.bin\r\nb.bin\r\n";

std::string KeptLine(const std::string& name) {
  return "Kept the file that stands: " + name + " (it differs from the archive's; delete it to unpack it again)";
}
std::string ReplacedLine(const std::string& name) { return "Replaced from the archive: " + name; }
const char kMoveAway[] = "To unpack every member anew, move x away and unpack again";
const char kNoRecord[] =
    "Note: x holds no record of what this program wrote there, so every file that differs was kept";

// A key as the program under test spells it: in capitals under Windows.
std::string KeyOf(const std::string& name) {
  std::string key = name;
  if (gProgramUnderTest.windows) {
    for (char& character : key) character = static_cast<char>(toupper(static_cast<unsigned char>(character)));
  }
  return key;
}

RecordItem Written(const std::string& name, const std::string& bytes) { return {KeyOf(name), bytes, false}; }
RecordItem Planned(const std::string& name, const std::string& bytes) { return {KeyOf(name), bytes, true}; }

struct RerunCase {
  const char* what;
  std::vector<MemberSpec> members;
  std::vector<std::pair<std::string, std::string>> standing;  // files that stand before the run
  bool hasRecord;
  std::vector<RecordItem> record;
  std::vector<std::string> lines;
  Tree_t folder;  // afterwards
};

std::vector<RerunCase> RerunCases() {
  const std::vector<MemberSpec> two = {{"a.bin", "alpha"}, {"b.bin", "beta"}};
  const std::vector<RecordItem> wroteOld = {Written("00_OrderList.txt", kListOfTwo), Written("a.bin", "old a"),
                                            Written("b.bin", "old b")};
  const Tree_t updated = {{"00_OrderList.txt", File(kListOfTwo)}, {"a.bin", File("alpha")}, {"b.bin", File("beta")}};
  std::vector<RerunCase> cases = {
      {"an updated archive replaces every file the record says this program wrote",
       two,
       {{"00_OrderList.txt", kListOfTwo}, {"a.bin", "old a"}, {"b.bin", "old b"}},
       true,
       wroteOld,
       {ReplacedLine("a.bin"), ReplacedLine("b.bin")},
       updated},
      {"a file edited since keeps its bytes, whatever the record says of the others",
       two,
       {{"00_OrderList.txt", kListOfTwo}, {"a.bin", "edited"}, {"b.bin", "old b"}},
       true,
       wroteOld,
       {ReplacedLine("b.bin"), KeptLine("a.bin"), kMoveAway},
       {{"00_OrderList.txt", File(kListOfTwo)}, {"a.bin", File("edited")}, {"b.bin", File("beta")}}},
      {"an edit of the same size is kept: the hash, not the size, tells it",
       two,
       {{"00_OrderList.txt", kListOfTwo}, {"a.bin", "old A"}, {"b.bin", "old b"}},
       true,
       wroteOld,
       {ReplacedLine("b.bin"), KeptLine("a.bin"), kMoveAway},
       {{"00_OrderList.txt", File(kListOfTwo)}, {"a.bin", File("old A")}, {"b.bin", File("beta")}}},
      {"two files swapped are both kept: each holds what was written at another name",
       two,
       {{"00_OrderList.txt", kListOfTwo}, {"a.bin", "old b"}, {"b.bin", "old a"}},
       true,
       wroteOld,
       {KeptLine("a.bin"), KeptLine("b.bin"), kMoveAway},
       {{"00_OrderList.txt", File(kListOfTwo)}, {"a.bin", File("old b")}, {"b.bin", File("old a")}}},
      {"a list edited by hand is kept, and the files the record knows are replaced all the same",
       two,
       {{"00_OrderList.txt", "a.bin\r\nb.bin\r\nmine.txt\r\n"}, {"a.bin", "old a"}, {"b.bin", "old b"}},
       true,
       wroteOld,
       {ReplacedLine("a.bin"), ReplacedLine("b.bin"), KeptLine("00_OrderList.txt"), kMoveAway},
       {{"00_OrderList.txt", File("a.bin\r\nb.bin\r\nmine.txt\r\n")},
        {"a.bin", File("alpha")},
        {"b.bin", File("beta")}}},
      {"an earlier archive's list is replaced where the record knows it, and a new member is written",
       {{"a.bin", "alpha"}, {"b.bin", "beta"}, {"c.bin", "gamma"}},
       {{"00_OrderList.txt", kListOfTwo}, {"a.bin", "alpha"}, {"b.bin", "beta"}},
       true,
       {Written("00_OrderList.txt", kListOfTwo), Written("a.bin", "alpha"), Written("b.bin", "beta")},
       {ReplacedLine("00_OrderList.txt")},
       {{"00_OrderList.txt", File("a.bin\r\nb.bin\r\nc.bin\r\n")},
        {"a.bin", File("alpha")},
        {"b.bin", File("beta")},
        {"c.bin", File("gamma")}}},
      {"the list the record knows is replaced by an update's, whatever member was kept",
       {{"a.bin", "alpha"}, {"b.bin", "beta"}, {"c.bin", "gamma"}},
       {{"00_OrderList.txt", kListOfTwo}, {"a.bin", "edited"}, {"b.bin", "old b"}},
       true,
       wroteOld,
       {ReplacedLine("b.bin"), ReplacedLine("00_OrderList.txt"), KeptLine("a.bin"), kMoveAway},
       {{"00_OrderList.txt", File("a.bin\r\nb.bin\r\nc.bin\r\n")},
        {"a.bin", File("edited")},
        {"b.bin", File("beta")},
        {"c.bin", File("gamma")}}},
      {"a beginning of a member this program planned is its own cut write, and is replaced",
       two,
       {{"00_OrderList.txt", kListOfTwo}, {"a.bin", "alp"}, {"b.bin", ""}},
       true,
       {Written("00_OrderList.txt", kListOfTwo), Planned("a.bin", "alpha"), Planned("b.bin", "beta")},
       {ReplacedLine("a.bin"), ReplacedLine("b.bin")},
       updated},
      {"a beginning of a member no run planned is kept",
       two,
       {{"00_OrderList.txt", kListOfTwo}, {"a.bin", "alp"}, {"b.bin", "old b"}},
       true,
       {Written("00_OrderList.txt", kListOfTwo), Written("a.bin", "old a"), Planned("b.bin", "other")},
       {KeptLine("a.bin"), KeptLine("b.bin"), kMoveAway},
       {{"00_OrderList.txt", File(kListOfTwo)}, {"a.bin", File("alp")}, {"b.bin", File("old b")}}},
      {"without a record every file that differs is kept, said once, and the missing list is written",
       two,
       {{"a.bin", "mine"}, {"notes.txt", "mine too"}},
       false,
       {},
       {KeptLine("a.bin"), kMoveAway, kNoRecord},
       {{"00_OrderList.txt", File(kListOfTwo)},
        {"a.bin", File("mine")},
        {"b.bin", File("beta")},
        {"notes.txt", File("mine too")}}},
      {"without a record a list that differs is kept too",
       two,
       {{"00_OrderList.txt", "b.bin\r\na.bin\r\n"}, {"a.bin", "alpha"}},
       false,
       {},
       {KeptLine("00_OrderList.txt"), kMoveAway, kNoRecord},
       {{"00_OrderList.txt", File("b.bin\r\na.bin\r\n")}, {"a.bin", File("alpha")}, {"b.bin", File("beta")}}},
      {"without a record a folder that holds the archive's files says nothing",
       two,
       {{"00_OrderList.txt", kListOfTwo}, {"a.bin", "alpha"}},
       false,
       {},
       {},
       updated},
      {"a name two members share is judged once, against the later: equal, it is left",
       {{"a.txt", "earlier"}, {"a.txt", "later"}},
       {{"00_OrderList.txt", "a.txt\r\na.txt\r\n"}, {"a.txt", "later"}},
       true,
       {},
       {"Not kept: a.txt (a later member names the same file)"},
       {{"00_OrderList.txt", File("a.txt\r\na.txt\r\n")}, {"a.txt", File("later")}}},
      {"a name two members share, the user's, is kept once",
       {{"a.txt", "later"}, {"a.txt", "latest"}},
       {{"00_OrderList.txt", "a.txt\r\na.txt\r\n"}, {"a.txt", "later"}},
       true,
       {Written("a.txt", "earlier")},
       {KeptLine("a.txt"), kMoveAway},
       {{"00_OrderList.txt", File("a.txt\r\na.txt\r\n")}, {"a.txt", File("later")}}},
      {"a name two members share, this program's, takes the later member",
       {{"a.txt", "later"}, {"a.txt", "latest"}},
       {{"00_OrderList.txt", "a.txt\r\na.txt\r\n"}, {"a.txt", "old"}},
       true,
       {Written("a.txt", "old")},
       {"Not kept: a.txt (a later member names the same file)", ReplacedLine("a.txt")},
       {{"00_OrderList.txt", File("a.txt\r\na.txt\r\n")}, {"a.txt", File("latest")}}},
      {"a name two members share, its earlier member written whole by a cut run, takes the later",
       {{"a.txt", "later"}, {"a.txt", "latest"}},
       {{"00_OrderList.txt", "a.txt\r\na.txt\r\n"}, {"a.txt", "later"}},
       true,
       {Planned("a.txt", "later"), Planned("a.txt", "latest")},
       {"Not kept: a.txt (a later member names the same file)", ReplacedLine("a.txt")},
       {{"00_OrderList.txt", File("a.txt\r\na.txt\r\n")}, {"a.txt", File("latest")}}},
  };
  // Twelve files kept, and twelve replaced: ten named, then the count.
  RerunCase many = {"twelve files kept and twelve replaced are ten named, then counted", {}, {}, true, {}, {}, {}};
  std::string listText;
  std::vector<std::string> replacedLines;
  for (int index = 0; index < 24; ++index) {
    std::string name = "m" + std::to_string(index + 10) + ".bin";
    bool edited = index % 2 == 0;
    many.members.push_back({name, "member"});
    many.standing.push_back({name, edited ? "edited" : "written"});
    many.record.push_back(Written(name, "written"));
    many.folder[name] = File(edited ? "edited" : "member");
    listText += name + "\r\n";
    if (edited && index < 20) many.lines.push_back(KeptLine(name));
    if (!edited && index < 20) replacedLines.push_back(ReplacedLine(name));
  }
  many.standing.push_back({"00_OrderList.txt", listText});
  many.folder["00_OrderList.txt"] = File(listText);
  replacedLines.push_back("... and 2 more replaced");
  many.lines.insert(many.lines.begin(), replacedLines.begin(), replacedLines.end());
  many.lines.push_back("... and 2 more kept");
  many.lines.push_back(kMoveAway);
  cases.push_back(many);
  return cases;
}

TEST_F(ExtractorTest, UnpackingAgainReplacesOnlyWhatTheRecordSaysThisProgramWrote) {
  for (const RerunCase& rerun : RerunCases()) {
    std::filesystem::remove_all(scratch + "/x");
    PutFolder("x");
    Put("x.one", BuildArchive(rerun.members));
    for (const auto& item : rerun.standing) {
      Put("x/" + item.first, item.second);
      SetModified(scratch + "/x/" + item.first, -100000);  // older than any record: times play no part
    }
    if (rerun.hasRecord) Put(std::string("x/") + kExtractorRecordName, BuildRecord(rerun.record));
    RunOutcome outcome = Run({"x.one"});
    EXPECT_EQ(outcome.standardOutput, ExpectedConsoleLines({{"x.one", rerun.lines}})) << rerun.what;
    EXPECT_EQ(Folder("x"), rerun.folder) << rerun.what;
    // The record the run left knows what it wrote: the same archive again changes nothing and tells only
    // what stays kept.
    std::vector<std::string> keptLines;
    for (const std::string& line : rerun.lines) {
      bool stillTold = line.rfind("Kept", 0) == 0 || line.rfind("Not kept", 0) == 0 || line == kMoveAway ||
                       (line.rfind("...", 0) == 0 && line.find("kept") != std::string::npos);
      if (stillTold) keptLines.push_back(line);
    }
    EXPECT_EQ(Run({"x.one"}).standardOutput, ExpectedConsoleLines({{"x.one", keptLines}})) << rerun.what << ", again";
    EXPECT_EQ(Folder("x"), rerun.folder) << rerun.what << ", again";
  }
}

// The ways a user's edit meets file times that say nothing of who wrote it: copied in with its own old
// time, the list saved after it, a run that kept it followed by more updates, a pack and an unpack in
// between. Each update replaces what this program wrote and keeps the edit.
TEST_F(ExtractorTest, AnEditStaysTheUsersThroughEveryLaterUpdate) {
  auto archive = [](int version) {
    return BuildArchive({{"a.bin", "a" + std::to_string(version)}, {"b.bin", "b" + std::to_string(version)}});
  };
  Put("x.one", archive(1));
  EXPECT_EQ(Run({"x.one"}).standardOutput, ExpectedConsole({{"x.one", ""}}));
  // A texture made last week, copied in as cp -p copies it; then the list saved again, unchanged.
  Put("made-last-week.bin", "the user's texture");
  SetModified(scratch + "/made-last-week.bin", -7 * 24 * 3600);
  ASSERT_EQ(std::system(("cp -p '" + scratch + "/made-last-week.bin' '" + scratch + "/x/a.bin'").c_str()), 0);
  Put("x/00_OrderList.txt", ReadWholeFile(scratch + "/x/00_OrderList.txt"));
  for (int version = 2; version <= 3; ++version) {
    Put("x.one", archive(version));
    SetModified(scratch + "/x.one", -30 * 24 * 3600);  // an archive older than everything in the folder
    EXPECT_EQ(Run({"x.one"}).standardOutput,
              ExpectedConsoleLines({{"x.one", {ReplacedLine("b.bin"), KeptLine("a.bin"), kMoveAway}}}))
        << "update " << version;
    EXPECT_EQ(Folder("x"), (Tree_t{{"00_OrderList.txt", File(kListOfTwo)},
                                   {"a.bin", File("the user's texture")},
                                   {"b.bin", File("b" + std::to_string(version))}}))
        << "update " << version;
  }
  // Packed, the edit is the archive's; unpacked again it is left, and stays the user's at the next update.
  RunOutcome packed = RunPacker({"x"}, scratch);
  EXPECT_EQ(packed.exitStatus, 0) << packed.standardOutput;
  EXPECT_EQ(Run({"x.one"}).standardOutput, ExpectedConsole({{"x.one", ""}}));
  Put("x.one", archive(4));
  EXPECT_EQ(Run({"x.one"}).standardOutput,
            ExpectedConsoleLines({{"x.one", {ReplacedLine("b.bin"), KeptLine("a.bin"), kMoveAway}}}));
  EXPECT_EQ(ReadWholeFile(scratch + "/x/a.bin"), "the user's texture");
  // A file kept as the user's lost its entry: put back as this program first wrote it (from a backup),
  // it is the user's still.
  Put("x/a.bin", "a1");
  Put("x.one", archive(5));
  EXPECT_EQ(Run({"x.one"}).standardOutput,
            ExpectedConsoleLines({{"x.one", {ReplacedLine("b.bin"), KeptLine("a.bin"), kMoveAway}}}));
  EXPECT_EQ(ReadWholeFile(scratch + "/x/a.bin"), "a1");
}

int64_t ModifiedNanoseconds(const std::string& path) {
  struct stat standing = {};
  // A function that returns a value cannot use ASSERT. If stat fails, the test is marked failed
  // and the zeroed struct gives 0.
  EXPECT_EQ(stat(path.c_str(), &standing), 0) << path;
  // Widened before multiplying: about 1.7e9 seconds become 1.7e18, which fits in 64 bits.
  // Nanoseconds show a rewrite that falls within the same second.
  return static_cast<int64_t>(standing.st_mtim.tv_sec) * 1000000000 + standing.st_mtim.tv_nsec;
}

// A file that holds its member's bytes is not written again, even by an update that replaces the rest.
TEST_F(ExtractorTest, AFileEqualToItsMemberIsLeftAsItIs) {
  Put("x.one", BuildArchive({{"a.bin", "alpha"}, {"b.bin", "beta"}}));
  Put("x/a.bin", "alpha");
  Put("x/b.bin", "old");
  PutUnpackedBefore("x", kListOfTwo);
  const int64_t equalWritten = ModifiedNanoseconds(scratch + "/x/a.bin");
  EXPECT_EQ(Run({"x.one"}).standardOutput, ExpectedConsoleLines({{"x.one", {ReplacedLine("b.bin")}}}));
  EXPECT_EQ(ModifiedNanoseconds(scratch + "/x/a.bin"), equalWritten) << "the equal file was written again";
  EXPECT_EQ(Folder("x"),
            (Tree_t{{"00_OrderList.txt", File(kListOfTwo)}, {"a.bin", File("alpha")}, {"b.bin", File("beta")}}));
  Put("x/b.bin", "edited after the unpack");
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(Run({"x.one"}).standardOutput, ExpectedConsoleLines({{"x.one", {KeptLine("b.bin"), kMoveAway}}}))
        << "run " << run;
    EXPECT_EQ(ReadWholeFile(scratch + "/x/b.bin"), "edited after the unpack") << "run " << run;
  }
}

struct RecordCase {
  const char* what;
  std::function<void(ExtractorTest& test, const std::string& record)> plant;
  const char* reason;    // how the note says it was passed over
  const char* blocking;  // what stands where the new record goes and keeps it from being saved, if anything
};

// A record that is not this program's own, whole and of its version is passed over, said in one line,
// and makes no file be replaced; the run leaves a sound one in its place, where nothing else stands there.
TEST_F(ExtractorTest, ARecordNotWholeOrNotOursIsPassedOverAndReplacesNothing) {
  const std::string recordPath = std::string("x/") + kExtractorRecordName;
  const RecordCase cases[] = {
      {"damaged",
       [&](ExtractorTest& test, const std::string& record) {
         std::string damaged = record;
         damaged[20] ^= 1;
         test.Put(recordPath, damaged);
       },
       "it is damaged", nullptr},
      {"cut", [&](ExtractorTest& test, const std::string& record) { test.Put(recordPath, record.substr(0, 40)); },
       "it is damaged", nullptr},
      {"of another version",
       [&](ExtractorTest& test, const std::string&) {
         test.Put(recordPath, BuildRecord({Written("a.bin", "old a")}, 2));
       },
       "it is of another version", nullptr},
      {"too long",
       [&](ExtractorTest& test, const std::string& record) {
         test.Put(recordPath, record + std::string(1 << 20, 'x'));
       },
       "it is too long", nullptr},
      {"a link to a sound record",
       [&](ExtractorTest& test, const std::string& record) {
         test.Put("elsewhere/record", record);
         test.PutSymbolicLink(test.scratch + "/elsewhere/record", recordPath);
       },
       "it is not a file of yours", "a link stands in the way"},
      {"a folder", [&](ExtractorTest& test, const std::string&) { test.PutFolder(recordPath); },
       "it is not a file of yours", "a folder stands at its name"},
  };
  const std::string sound = BuildRecord({Written("00_OrderList.txt", kListOfTwo), Written("a.bin", "old a")});
  for (const RecordCase& row : cases) {
    if (gProgramUnderTest.windows && row.blocking != nullptr) continue;  // Wine's links are not Windows' own
    std::filesystem::remove_all(scratch + "/x");
    Put("x.one", BuildArchive({{"a.bin", "alpha"}, {"b.bin", "beta"}}));
    Put("x/00_OrderList.txt", kListOfTwo);
    Put("x/a.bin", "old a");
    row.plant(*this, sound);
    std::vector<std::string> lines = {
        KeptLine("a.bin"), kMoveAway,
        std::string("Note: the record in x of what this program wrote there was passed over (") + row.reason +
            "), so every file that differs was kept"};
    if (row.blocking != nullptr) {
      lines.push_back(std::string("Note: the record in x of what this program wrote there could not be saved (") +
                      row.blocking + "), so unpacking again will keep every file that differs");
    }
    EXPECT_EQ(Run({"x.one"}).standardOutput, ExpectedConsoleLines({{"x.one", lines}})) << row.what;
    EXPECT_EQ(ReadWholeFile(scratch + "/x/a.bin"), "old a") << row.what;
    if (row.blocking != nullptr) continue;
    EXPECT_EQ(Run({"x.one"}).standardOutput, ExpectedConsoleLines({{"x.one", {KeptLine("a.bin"), kMoveAway}}}))
        << row.what << ": the record left in its place is sound, and knows the kept file as the user's";
  }
}

// Another user's record, in a folder of the user's: passed over, as anyone could have planted it.
TEST_F(ExtractorTest, AnotherUsersRecordIsPassedOver) {
  SKIP_ON_WINDOWS("the record's owner is checked with POSIX calls, and Wine gives every file one owner");
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  Put("x.one", BuildArchive({{"a.bin", "alpha"}}));
  Put("x/00_OrderList.txt", "a.bin\r\n");
  Put("x/a.bin", "old a");
  std::string recordPath = scratch + "/x/" + kExtractorRecordName;
  WriteWholeFile(recordPath, BuildRecord({Written("00_OrderList.txt", "a.bin\r\n"), Written("a.bin", "old a")}));
  ASSERT_EQ(chown(recordPath.c_str(), 65534, 65534), 0);
  EXPECT_EQ(Run({"x.one"}).standardOutput,
            ExpectedConsoleLines({{"x.one",
                                   {KeptLine("a.bin"), kMoveAway,
                                    "Note: the record in x of what this program wrote there was passed over (it is "
                                    "not a file of yours), so every file that differs was kept"}}}));
  EXPECT_EQ(ReadWholeFile(scratch + "/x/a.bin"), "old a");
}

// A member that failed (a full disk, a file too big) leaves the file that stood, and its entry: once there
// is room, the next run replaces it as this program's own, not kept as the user's. So does a file of a
// name an archive no longer holds, when a later archive holds it again.
TEST_F(ExtractorTest, AFileTheRunDidNotTouchStaysKnownAsThisProgramsOwn) {
  SKIP_ON_WINDOWS("the file-size cap that stands in for a full disk is a POSIX matter");
  Put("x.one", BuildArchive({{"big.bin", "small at first"}, {"b.txt", "b1"}, {"gone.txt", "g1"}}));
  Run({"x.one"});
  Put("x.one", BuildArchive({{"big.bin", std::string(100000, 'B')}, {"b.txt", "b2"}}));
  RunOutcome capped = Run({"x.one"}, {0, 50000, 0, false});
  EXPECT_NE(capped.standardOutput.find("Not written: big.bin (the file is too big for this system)"), std::string::npos)
      << capped.standardOutput;
  Put("x.one", BuildArchive({{"big.bin", std::string(100000, 'B')}, {"b.txt", "b2"}, {"gone.txt", "g3"}}));
  EXPECT_EQ(Run({"x.one"}).standardOutput,
            ExpectedConsoleLines(
                {{"x.one", {ReplacedLine("big.bin"), ReplacedLine("gone.txt"), ReplacedLine("00_OrderList.txt")}}}));
  EXPECT_EQ(ReadWholeFile(scratch + "/x/big.bin"), std::string(100000, 'B'));
  EXPECT_EQ(ReadWholeFile(scratch + "/x/gone.txt"), "g3");
}

// A file saved by another program between its judgement and its write is judged again, and kept.
TEST_F(ExtractorTest, AFileSavedBetweenItsJudgementAndItsWriteIsKept) {
  SKIP_ON_WINDOWS("the save is the failing-calls shim's, preloaded into a Linux program");
  if (!FailingCallsAvailable()) GTEST_SKIP() << kNoFailingCalls;
  Put("x.one", BuildArchive({{"a.txt", "new"}}));
  Put("x/a.txt", "old");
  PutUnpackedBefore("x", "a.txt\r\n");
  RunOutcome outcome = Run({"x.one"}, {0, 0, 0, false, 0, {"ONE_SAVE_BEFORE_STAT=a.txt"}});
  EXPECT_EQ(outcome.standardOutput, ExpectedConsoleLines({{"x.one", {KeptLine("a.txt"), kMoveAway}}}));
  EXPECT_EQ(ReadWholeFile(scratch + "/x/a.txt"), "oldsaved meanwhile\r\n");
}

// Two runs into one folder (Explorer starts one per selected archive): the second waits for the first,
// then judges the folder as the first left it.
TEST_F(ExtractorTest, ASecondRunIntoTheSameFolderWaitsForTheFirst) {
  SKIP_ON_WINDOWS("the test holds the folder with flock, which Wine's mutex of the folder does not see");
  Put("x.one", BuildArchive({{"a.bin", "alpha"}}));
  PutFolder("x");
  int folder = open((scratch + "/x").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(flock(folder, LOCK_EX), 0);
  pid_t child = fork();
  if (child == 0) {
    close(folder);
    RunProgram({"x.one"}, scratch, {0, 0, 0, false});
    _exit(0);
  }
  usleep(300 * 1000);
  EXPECT_FALSE(std::filesystem::exists(scratch + "/x/a.bin")) << "the run did not wait for the folder";
  flock(folder, LOCK_UN);
  close(folder);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(ReadWholeFile(scratch + "/x/a.bin"), "alpha");
}

// A run killed at any change it makes (before, inside or after a member's write, the list's or the
// record's), then run again on the same archive, leaves the folder as one uninterrupted run does: a
// fresh unpack, and an update over an earlier unpack with an edit of the user's. The next update then
// does what it does after the uninterrupted run: the record the mended run left knows the same files.
TEST_F(ExtractorTest, ARunCutAtAnyChangeIsMendedByTheNextRunOfTheSameArchive) {
  SKIP_ON_WINDOWS("the cut is the failing-calls shim's, preloaded into a Linux program");
  if (!FailingCallsAvailable()) GTEST_SKIP() << kNoFailingCalls;
  const std::string update = BuildArchive({{"a.bin", "a2"}, {"big.bin", std::string(300000, 'B')}, {"c.bin", "c2"}});
  const std::string next = BuildArchive({{"a.bin", "a3"}, {"big.bin", "b3"}, {"c.bin", "c3"}});
  struct Start {
    const char* what;
    std::function<void()> plant;
  };
  const Start starts[] = {
      {"a fresh unpack", [] {}},
      {"an update over an earlier unpack",
       [this] {
         Put("x.one", BuildArchive({{"a.bin", "a1"}, {"big.bin", "b1"}, {"c.bin", "c1"}}));
         Run({"x.one"});
         Put("x/c.bin", "the user's edit");
       }},
  };
  for (const Start& start : starts) {
    std::filesystem::remove_all(scratch + "/x");
    start.plant();
    Put("x.one", update);
    Run({"x.one"});
    const Tree_t whole = Folder("x");
    Put("x.one", next);
    const std::string nextLines = Run({"x.one"}).standardOutput;
    const Tree_t nextFolder = Folder("x");
    bool ranThrough = false;
    for (int cut = 1; cut < 100 && !ranThrough; ++cut) {
      std::filesystem::remove_all(scratch + "/x");
      start.plant();
      Put("x.one", update);
      RunOutcome cutRun =
          RunProgram({"x.one"}, scratch, {0, 0, 0, false, 0, {"ONE_KILL_AT_CHANGE=" + std::to_string(cut)}});
      ranThrough = cutRun.exitStatus == 0;
      Run({"x.one"});
      // A cut between a temporary file's name and its rename leaves that file, which the next runs clear
      // once it is ten minutes old, as any leftover.
      Tree_t mended = Folder("x");
      size_t leftovers = 0;
      for (auto item = mended.begin(); item != mended.end();) {
        bool leftover = item->first.rfind(".one-", 0) == 0 && item->first.size() > 4 &&
                        item->first.compare(item->first.size() - 4, 4, ".tmp") == 0;
        leftovers += leftover ? 1 : 0;
        item = leftover ? mended.erase(item) : std::next(item);
      }
      EXPECT_LE(leftovers, 1u) << start.what << ", cut at change " << cut;
      EXPECT_EQ(mended, whole) << start.what << ", cut at change " << cut;
      Put("x.one", next);
      EXPECT_EQ(Run({"x.one"}).standardOutput, nextLines)
          << start.what << ", cut at change " << cut << ", then updated";
      EXPECT_EQ(Folder("x").size(), nextFolder.size() + leftovers) << start.what << ", cut at change " << cut;
    }
    EXPECT_TRUE(ranThrough) << start.what << ": a run makes more changes than the cuts tried";
  }
}

}  // namespace
