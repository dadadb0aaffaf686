// Unpacking over a folder that stands: a file that may be the user's work is kept, told, and stays kept;
// what an updated archive changed, and the user did not, is replaced; a file equal to its member is left.
#include <sys/stat.h>

#include "extractor_fixture.h"

namespace {

// A file that stands before the run, and when it was last written (seconds from now).
struct StandingItem {
  std::string name;
  std::string contents;
  int modified;
};

// The times the rows use: the list of the last unpack, and files and archives before and after it.
const int kBeforeTheList = -2000;
// The rows depend on the order -2000, -1000, -500. The wide gaps keep it clear even on a file
// system with coarse times, and all lie in the past, before anything the run itself writes.
const int kListWritten = -1000;
const int kAfterTheList = -500;

// The list as an unpack writes it: each member's name in archive order, ended by CR LF. It serves
// both as the standing list and as the expected one.
const char kListOfTwo[] = "a.bin\r\nb.bin\r\n";

std::string KeptLine(const std::string& name) {
  return "Kept the file that stands: " + name + " (it differs from the archive's; delete it to unpack it again)";
}
// The folder's name is part of the text, so this fits only an archive called x.one.
const char kMoveAway[] = "To unpack every member anew, move x away and unpack again";

// One row: the archive and folder before the run, then the lines and the folder it must give. The
// whole folder is compared, so a file too many fails the row as well as a missing one.
struct RerunCase {
  const char* what;
  std::vector<MemberSpec> members;
  int archiveModified;
  std::vector<StandingItem> standing;
  std::vector<std::string> lines;
  Tree_t folder;  // afterwards
};

std::vector<RerunCase> RerunCases() {
  // The rows set two times against the list's. With an archive older than the list, any difference
  // counts as the user's edit. With a newer one, a file is replaced if it is no newer than the
  // list: at -1000, equal to the list's time, it is still replaced, while at -400 it is kept. A
  // missing or edited list gives no such ground, so even a file from -2000 is kept. Members that
  // are absent from the folder are written in every case.
  const std::vector<MemberSpec> two = {{"a.bin", "alpha"}, {"b.bin", "beta"}};
  std::vector<RerunCase> cases = {
      {"the same archive again keeps an edited file, whatever its time",
       two,
       kBeforeTheList,
       {{"00_OrderList.txt", kListOfTwo, kListWritten},
        {"a.bin", "edited", kListWritten},
        {"b.bin", "beta", kListWritten}},
       {KeptLine("a.bin"), kMoveAway},
       {{"00_OrderList.txt", File(kListOfTwo)}, {"a.bin", File("edited")}, {"b.bin", File("beta")}}},
      {"an updated archive replaces what was not changed since its list, and writes the list anew",
       two,
       kAfterTheList,
       {{"00_OrderList.txt", kListOfTwo, kListWritten},
        {"a.bin", "old", kListWritten},
        {"b.bin", "old", kBeforeTheList}},
       {},
       {{"00_OrderList.txt", File(kListOfTwo)}, {"a.bin", File("alpha")}, {"b.bin", File("beta")}}},
      {"an updated archive keeps a file changed since its list, and the list as it stood",
       two,
       kAfterTheList,
       {{"00_OrderList.txt", kListOfTwo, kListWritten},
        {"a.bin", "edited", kAfterTheList + 100},
        {"b.bin", "old", kListWritten}},
       {KeptLine("a.bin"), kMoveAway},
       {{"00_OrderList.txt", File(kListOfTwo)}, {"a.bin", File("edited")}, {"b.bin", File("beta")}}},
      {"a list edited by hand keeps itself and every file that differs",
       two,
       kAfterTheList,
       {{"00_OrderList.txt", "a.bin\r\nb.bin\r\nmine.txt\r\n", kListWritten}, {"a.bin", "old", kBeforeTheList}},
       {KeptLine("a.bin"), KeptLine("00_OrderList.txt"), kMoveAway},
       {{"00_OrderList.txt", File("a.bin\r\nb.bin\r\nmine.txt\r\n")}, {"a.bin", File("old")}, {"b.bin", File("beta")}}},
      {"a folder of the user's own, with no list, keeps what differs and gets no list",
       two,
       kAfterTheList,
       {{"a.bin", "mine", kBeforeTheList}, {"notes.txt", "mine too", kBeforeTheList}},
       {KeptLine("a.bin"), kMoveAway},
       {{"a.bin", File("mine")}, {"b.bin", File("beta")}, {"notes.txt", File("mine too")}}},
      {"a name two members share is judged once, against the later: equal, it is left",
       {{"a.txt", "earlier"}, {"a.txt", "later"}},
       kBeforeTheList,
       {{"00_OrderList.txt", "a.txt\r\na.txt\r\n", kListWritten}, {"a.txt", "later", kAfterTheList}},
       {"Not kept: a.txt (a later member names the same file)"},
       {{"00_OrderList.txt", File("a.txt\r\na.txt\r\n")}, {"a.txt", File("later")}}},
      {"a name two members share is judged once, against the later: different, it is kept once",
       {{"a.txt", "later"}, {"a.txt", "latest"}},
       kBeforeTheList,
       {{"00_OrderList.txt", "a.txt\r\na.txt\r\n", kListWritten}, {"a.txt", "later", kListWritten}},
       {KeptLine("a.txt"), kMoveAway},
       {{"00_OrderList.txt", File("a.txt\r\na.txt\r\n")}, {"a.txt", File("later")}}},
      {"a name two members share, changed by an update and not by the user, takes the later member",
       {{"a.txt", "later"}, {"a.txt", "latest"}},
       kAfterTheList,
       {{"00_OrderList.txt", "a.txt\r\na.txt\r\n", kListWritten}, {"a.txt", "later", kListWritten}},
       {"Not kept: a.txt (a later member names the same file)"},
       {{"00_OrderList.txt", File("a.txt\r\na.txt\r\n")}, {"a.txt", File("latest")}}},
  };
  // Twelve files kept: ten named, then the count.
  RerunCase many = {"twelve files kept are ten named, then counted", {}, kBeforeTheList, {}, {}, {}};
  // Gathered along with the members so that it matches the archive exactly; a list that differed
  // would be kept too and add a line of its own.
  std::string listText;
  for (int index = 0; index < 12; ++index) {
    // Starting at 10 gives m10.bin to m21.bin, all with two digits, so sorting by name keeps the
    // order of the numbers.
    std::string name = "m" + std::to_string(index + 10) + ".bin";
    many.members.push_back({name, "member"});
    many.standing.push_back({name, "edited", kListWritten});
    many.folder[name] = File("edited");
    listText += name + "\r\n";
    // Only m10.bin to m19.bin are named; m20.bin and m21.bin are the 2 in the count below.
    if (index < 10) many.lines.push_back(KeptLine(name));
  }
  many.standing.push_back({"00_OrderList.txt", listText, kListWritten});
  many.folder["00_OrderList.txt"] = File(listText);
  many.lines.push_back("... and 2 more kept");
  many.lines.push_back(kMoveAway);
  cases.push_back(many);
  return cases;
}

TEST_F(ExtractorTest, UnpackingAgainKeepsWhatMayBeTheUsersWork) {
  for (const RerunCase& rerun : RerunCases()) {
    // All rows share one scratch folder, so what the row before left in x would otherwise count as
    // standing files.
    std::filesystem::remove_all(scratch + "/x");
    PutFolder("x");
    Put("x.one", BuildArchive(rerun.members));
    for (const StandingItem& item : rerun.standing) {
      Put("x/" + item.name, item.contents);
      // Writing a file sets its time to now, so the wanted time can only be set after the
      // contents.
      SetModified(scratch + "/x/" + item.name, item.modified);
    }
    SetModified(scratch + "/x.one", rerun.archiveModified);
    RunOutcome outcome = Run({"x.one"});
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's
    // description tells which one failed.
    EXPECT_EQ(outcome.standardOutput, ExpectedConsoleLines({{"x.one", rerun.lines}})) << rerun.what;
    EXPECT_EQ(Folder("x"), rerun.folder) << rerun.what;
  }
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

// A file that holds its member's bytes is not written again, even by an update that replaces the rest;
// the list, with nothing kept, is written anew, so that the next rerun of the same archive keeps edits.
TEST_F(ExtractorTest, AFileEqualToItsMemberIsLeftAsItIs) {
  Put("x.one", BuildArchive({{"a.bin", "alpha"}, {"b.bin", "beta"}}));
  Put("x/a.bin", "alpha");
  Put("x/b.bin", "old");
  PutUnpackedBefore("x.one", "x", kListOfTwo);
  // Both times are read after the setup and before the run, so a change in either is the run's
  // doing.
  const int64_t equalWritten = ModifiedNanoseconds(scratch + "/x/a.bin");
  const int64_t listWritten = ModifiedNanoseconds(scratch + "/x/00_OrderList.txt");
  EXPECT_EQ(Run({"x.one"}).standardOutput, ExpectedConsole({{"x.one", ""}}));
  EXPECT_EQ(ModifiedNanoseconds(scratch + "/x/a.bin"), equalWritten) << "the equal file was written again";
  EXPECT_GT(ModifiedNanoseconds(scratch + "/x/00_OrderList.txt"), listWritten) << "the list was not written anew";
  EXPECT_EQ(Folder("x"),
            (Tree_t{{"00_OrderList.txt", File(kListOfTwo)}, {"a.bin", File("alpha")}, {"b.bin", File("beta")}}));

  // This edit comes after the first run wrote the list anew, so it has to be kept where the "old"
  // of before was replaced.
  Put("x/b.bin", "edited after the unpack");
  // The second pass shows that a run which kept a file leaves nothing behind that would let the
  // next one replace it.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(Run({"x.one"}).standardOutput, ExpectedConsoleLines({{"x.one", {KeptLine("b.bin"), kMoveAway}}}))
        << "run " << run;
    EXPECT_EQ(ReadWholeFile(scratch + "/x/b.bin"), "edited after the unpack") << "run " << run;
  }
}

}  // namespace
