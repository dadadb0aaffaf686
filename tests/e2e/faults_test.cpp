// What already stands where the output goes, and the limits of the process: each row plants what a
// user's folder (or someone who can write beside the user's archive) may hold, runs the program, and
// checks the console and the whole scratch tree, outside the output folder included.
#include <sys/stat.h>
#include <unistd.h>

#include "extractor_fixture.h"

namespace {

// Declared ahead because the two types need each other: a row's plant function takes a FaultTest,
// and FaultTest takes FaultRow as its parameter type.
class FaultTest;

// One case as data. The expected tree is the one snapshotted after planting, with `changed` laid
// over it and `removed` taken out, so a row with both empty demands that the run leave the tree
// exactly as it was.
struct FaultRow {
  const char* name;
  const char* posixOnly;           // why Wine cannot make or show what the row needs; null where it can
  // A plain function pointer, so a row's lambda cannot capture anything; what it needs comes from
  // the constants below or from the test it is handed.
  void (*plant)(FaultTest& test);  // the archive and what stands around it
  std::vector<std::string> arguments;
  RunLimits limits;
  // The first line is given without "Error: ", which the test body adds. Further lines are given
  // whole, each after "\n    ".
  const char* errorLine;  // under the archive's " -> " line; "" for none
  // Whatever was planted and must survive, such as a "precious" file, is left out here: the
  // snapshot already holds it, so its loss or change fails the comparison.
  Tree_t changed;         // entries that are new or different afterwards
  std::vector<std::string> removed;
};

void PrintTo(const FaultRow& row, std::ostream* stream) { *stream << row.name; }

// Five times the 1000-byte file-size limit that some rows set, while their order lists stay far
// below it.
const std::string kLargeData(5000, 'L');
const RunLimits kNoLimits = {0, 0, 0, false};
// What unpacking TwoMemberArchive leaves, so the names, contents and order here must match that
// function's.
const Tree_t kTwoMembers = {{"x", "folder"},
                            {"x/00_OrderList.txt", File("a.bin\r\nb.bin\r\n")},
                            {"x/a.bin", File("alpha")},
                            {"x/b.bin", File("beta")}};
// 974 bytes: room for the list, not for a 56-byte name.
const std::string kFolderWithRoomForTheListOnly = FolderPathOfLength(974);

// WithParamInterface adds the parameter to the existing fixture, so each row keeps the scratch
// folder and helpers of ExtractorTest.
class FaultTest : public ExtractorTest, public ::testing::WithParamInterface<FaultRow> {
 public:
  void PutArchive(const std::string& path, const std::vector<MemberSpec>& members) { Put(path, BuildArchive(members)); }
};

// Has the signature of `plant`, so a row that needs nothing else names it directly, and the others
// call it first.
void TwoMemberArchive(FaultTest& test) { test.PutArchive("x.one", {{"a.bin", "alpha"}, {"b.bin", "beta"}}); }

std::vector<FaultRow> FaultRows() {
  return {
      {"FolderIsALinkToAFolderElsewhere",
       nullptr,
       [](FaultTest& test) {
         TwoMemberArchive(test);
         // Bears a member's name, so a program that followed the link would overwrite "precious"
         // with "alpha".
         test.Put("elsewhere/a.bin", "precious");
         test.PutSymbolicLink("elsewhere", "x");
       },
       {"x.one"},
       kNoLimits,
       "Could not create the output folder (a link stands in the way)",
       {},
       {}},
      {"ArchiveNamedThreeDotsCutsToTheFolderAbove",
       "Windows drops the trailing dots, so the path names another file there; the extraction test has its Windows "
       "spellings",
       [](FaultTest& test) {
         // The cut at the last dot leaves "inner/..", which is the scratch folder itself. The
         // a.bin planted there would be the one overwritten.
         test.PutArchive("inner/...", {{"a.bin", "forged"}});
         test.Put("a.bin", "precious");
       },
       {"inner/..."},
       kNoLimits,
       "Could not create the output folder (it would be the archive's own name)",
       {},
       {}},
      {"DotDotOneCutsToTheArchivesOwnFolder",  // x/..one cuts to the archive's own folder
       "the extraction test runs its Windows spellings, with \\ and whole from the drive",
       [](FaultTest& test) {
         // The last dot is the second one, so the cut leaves "x/.", and a.bin would land on the
         // neighbour in x.
         test.PutArchive("x/..one", {{"a.bin", "forged"}});
         test.Put("x/a.bin", "neighbour");
       },
       {"x/..one"},
       kNoLimits,
       "Could not create the output folder (it would be the archive's own name)",
       {},
       {}},
      {"DotOneCutsToTheFolderItself",  // x/.one cuts to x/
       "the extraction test runs its Windows spellings, with \\ and whole from the drive",
       [](FaultTest& test) {
         test.PutArchive("x/.one", {{"a.bin", "forged"}});
         test.Put("x/a.bin", "neighbour");
       },
       {"x/.one"},
       kNoLimits,
       "Could not create the output folder (it would be the archive's own name)",
       {},
       {}},
      {"FifoAtAMemberAndAtTheOrderList",
       "a FIFO is made with POSIX calls here",
       [](FaultTest& test) {
         TwoMemberArchive(test);
         // Opening a FIFO to write waits until some reader opens it, so a program writing in place
         // would hang. The row expects plain files at both names afterwards, and no line about
         // them.
         test.PutFifo("x/a.bin");
         test.PutFifo("x/00_OrderList.txt");
       },
       {"x.one"},
       kNoLimits,
       "",
       kTwoMembers,
       {}},
      {"HardLinkAtAMember",
       "the hard link is made and checked with POSIX calls here",
       [](FaultTest& test) {
         TwoMemberArchive(test);
         // Must still read "precious" afterwards, though x/a.bin becomes "alpha": the name has to
         // be given a new file, since writing into the old one would change both names.
         test.Put("elsewhere/linked.txt", "precious");
         test.PutHardLink("elsewhere/linked.txt", "x/a.bin");
         // Comes last, because the record describes the files as they stand. It marks a.bin as the
         // program's own, to be replaced. No b.bin stands yet, so only a.bin is told as replaced.
         test.PutUnpackedBefore("x", "a.bin\r\nb.bin\r\n");
       },
       {"x.one"},
       kNoLimits,
       "Replaced from the archive: a.bin",
       kTwoMembers,
       {}},
      {"HardLinkAtAMemberOnAFullDisk",
       "the hard link is made and checked with POSIX calls here",
       [](FaultTest& test) {
         // 5000 bytes against a limit of 1000, so the new contents cannot be completed. Neither
         // x/a.bin nor the file it is linked to is listed as changed, so both must keep
         // "precious".
         test.PutArchive("x.one", {{"a.bin", kLargeData}});
         test.Put("elsewhere/linked.txt", "precious");
         test.PutHardLink("elsewhere/linked.txt", "x/a.bin");
         test.PutUnpackedBefore("x", "a.bin\r\n");
       },
       {"x.one"},
       {0, 1000, 0, false},
       "1 of 1 members were not written\n    Not written: a.bin (the file is too big for this system)",
       {{"x/00_OrderList.txt", File("a.bin\r\n")}},
       {}},
      {"ReadOnlyVolume",  // the folder stands on a volume mounted read-only: nothing can be made there
       "the read-only volume is the failing-calls shim's",
       [](FaultTest& test) {
         TwoMemberArchive(test);
         // The folder is there beforehand, so the run gets past making it and fails at the files
         // inside. The order list and the record have lines of their own; the count "2 of 2"
         // covers members only.
         test.PutFolder("x");
       },
       {"x.one"},
       {0, 0, 0, false, 0, {"ONE_FAIL_CREATE=EROFS"}},
       "2 of 2 members were not written\n    Error: The order list could not be written in full\n    Not written: "
       "a.bin (the volume is read-only)\n    Not written: b.bin (the volume is read-only)\n    Note: the record in x "
       "of what this program wrote there could not be saved (the volume is read-only), so unpacking again will keep "
       "every file that differs",
       {},
       {}},
      {"ReadOnlyVolumeWithoutTheFolder",  // no folder can be made: the make's own reason is told
       "the read-only volume is the failing-calls shim's",
       TwoMemberArchive,
       {"x.one"},
       {0, 0, 0, false, 0, {"ONE_FAIL_MKDIR=EROFS"}},
       "Could not create the output folder (the volume is read-only)",
       {},
       {}},
      {"FileSizeLimitAsAQuotaSetsIt",
       nullptr,
       [](FaultTest& test) {
         // The small member and the 20-byte list fit the limit, the 5000-byte member does not. The
         // expected tree has no x/big.bin, so a partly written file left behind fails the row.
         test.PutArchive("x.one", {{"small.bin", "s"}, {"big.bin", kLargeData}});
       },
       {"x.one"},
       {0, 1000, 0, false},
       "1 of 2 members were not written\n    Not written: big.bin (the file is too big for this system)",
       {{"x", "folder"}, {"x/00_OrderList.txt", File("small.bin\r\nbig.bin\r\n")}, {"x/small.bin", File("s")}},
       {}},
      {"SmallStack",  // a 64 KiB stack
       "the stack cap is a POSIX resource limit, and Wine gives a program a stack of its own",
       TwoMemberArchive,
       {"x.one"},
       {0, 0, 64 * 1024, false},
       "",
       kTwoMembers,
       {}},
      {"RerunOnANearlyFullDiskKeepsTheEarlierFile",
       // file
       nullptr,
       [](FaultTest& test) {
         test.PutArchive("x.one", {{"big.bin", kLargeData}});
         // As long as the new contents, so only the bytes differ. They must all still be there
         // after the failed write. The limit applies to the program's run, not to this planting.
         test.Put("x/big.bin", std::string(kLargeData.size(), 'E'));
         test.PutUnpackedBefore("x", "big.bin\r\n");
       },
       {"x.one"},
       {0, 1000, 0, false},
       "1 of 1 members were not written\n    Not written: big.bin (the file is too big for this system)",
       {{"x/00_OrderList.txt", File("big.bin\r\n")}},
       {}},
      {"FileAtTheFolderPath",
       nullptr,
       [](FaultTest& test) {
         TwoMemberArchive(test);
         // Takes the name of the output folder. The file must keep its text, and no folder may
         // replace it.
         test.Put("x", "a file");
       },
       {"x.one"},
       kNoLimits,
       "Could not create the output folder (a file stands there)",
       {},
       {}},
      {"FolderPathIsTheArchiveItself",
       nullptr,
       [](FaultTest& test) {
         // With no dot there is nothing to cut, so the folder path is "noext", the archive's own.
         test.PutArchive("noext", {{"a.bin", "alpha"}});
       },
       {"noext"},
       kNoLimits,
       "Could not create the output folder (it would be the archive's own name)",
       {},
       {}},
      {"MemberPathDoesNotFitTheBuffer",
       nullptr,
       [](FaultTest& test) {
         // The folder, "/", the name and a 0 byte have to fit 1024 bytes: 974 + 1 + 16 + 1 = 992
         // for the order list, but 974 + 1 + 56 + 1 = 1032 for the long name. It stands between
         // two short ones, so b.bin shows that the run goes on after it.
         test.PutArchive(kFolderWithRoomForTheListOnly + ".one",
                         {{"a.bin", "alpha"}, {std::string(56, 'n'), "long"}, {"b.bin", "beta"}});
       },
       {kFolderWithRoomForTheListOnly + ".one"},
       kNoLimits,
       "1 of 3 members were not written\n    Not written: "
       "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn (the path is too long)",
       {{kFolderWithRoomForTheListOnly, "folder"},
        {kFolderWithRoomForTheListOnly + "/00_OrderList.txt",
         File("a.bin\r\n" + std::string(56, 'n') + "\r\nb.bin\r\n")},
        {kFolderWithRoomForTheListOnly + "/a.bin", File("alpha")},
        {kFolderWithRoomForTheListOnly + "/b.bin", File("beta")}},
       {}},
      {"MemberNamedLikeTheOrderListInOtherLetters",
       nullptr,
       [](FaultTest& test) {
         // Where names ignore case this is the order list's own file. The row expects the refusal
         // on every platform. The 300 bytes are longer than the 25-byte list, so a member written
         // there would show.
         test.PutArchive("x.one", {{"a.bin", "alpha"}, {"00_ORDERLIST.TXT", std::string(300, 'F')}});
       },
       {"x.one"},
       kNoLimits,
       "1 of 2 members were not written\n    Not written: 00_ORDERLIST.TXT (it names the order list)",
       {{"x", "folder"}, {"x/00_OrderList.txt", File("a.bin\r\n00_ORDERLIST.TXT\r\n")}, {"x/a.bin", File("alpha")}},
       {}},
      {"FolderGivenAsAnArchive",
       nullptr,
       [](FaultTest& test) { test.PutFolder("stage.one"); },
       {"stage.one"},
       kNoLimits,
       "Could not open file",
       {},
       {}},
      {"FolderAtAMembersName",
       nullptr,
       [](FaultTest& test) {
         TwoMemberArchive(test);
         // Making this folder makes x too, so the expected changes do not list x. The folder must
         // stay, and b.bin must still be written.
         test.PutFolder("x/a.bin");
       },
       {"x.one"},
       kNoLimits,
       "1 of 2 members were not written\n    Not written: a.bin (a folder stands at its name)",
       {{"x/00_OrderList.txt", File("a.bin\r\nb.bin\r\n")}, {"x/b.bin", File("beta")}},
       {}},
      {"FolderAtAMembersNameInADamagedArchive",
       nullptr,
       [](FaultTest& test) {
         // Each entry gives a name, an offset and a size. Three entries put the end of the header
         // at byte 200, and no data follows, so c.bin, running from 8 to 408, is past the end. The
         // other two read the file's first four bytes, "one.", which is what b.bin must hold. That
         // leaves one member lost to damage and another to the folder, each counted separately.
         test.Put("x.one", BuildRawArchive(3, {{"a.bin", 0, 4}, {"b.bin", 0, 4}, {"c.bin", 8, 400}}, ""));
         test.PutFolder("x/a.bin");
       },
       {"x.one"},
       kNoLimits,
       // Each loss on its own line: the damage, then the member the folder kept out.
       "Archive is damaged: 1 of 3 members were not extracted\n    Error: 1 of 3 members were not written\n    "
       "Not written: a.bin (a folder stands at its name)",
       {{"x/00_OrderList.txt", File("a.bin\r\nb.bin\r\nc.bin\r\n")}, {"x/b.bin", File("one.")}},
       {}},
      {"LinkAtTheOrderListsName",
       "Wine shows a Linux link to a file as that file",
       [](FaultTest& test) {
         TwoMemberArchive(test);
         // Neither this file nor the link is among the changes: the link must stay, its target
         // must keep "precious", and the members are written all the same.
         test.Put("elsewhere/list.txt", "precious");
         test.PutFolder("x");
         test.PutSymbolicLink("elsewhere/list.txt", "x/00_OrderList.txt");
       },
       {"x.one"},
       kNoLimits,
       "The order list could not be written in full",
       {{"x/a.bin", File("alpha")}, {"x/b.bin", File("beta")}},
       {}},
  };
}

TEST_P(FaultTest, WhatStandsWhereTheOutputGoesIsNeverWrittenThroughOrLost) {
  const FaultRow& row = GetParam();
  if (gProgramUnderTest.windows && row.posixOnly != nullptr) GTEST_SKIP() << row.posixOnly;
  bool underValgrind = gProgramUnderTest.runner.find("valgrind") != std::string::npos;
  // The limit would not reach the program's own stack there, so the row would prove nothing.
  if (row.limits.stackSize != 0 && underValgrind) GTEST_SKIP() << "valgrind runs the program on a stack of its own";
  if (!row.limits.failingCalls.empty() && !FailingCallsAvailable()) GTEST_SKIP() << kNoFailingCalls;
  row.plant(*this);
  // An ASSERT that fails in a planting helper returns from that helper only. Without this check
  // the program would run on a half-planted tree.
  if (HasFatalFailure()) return;
  // Taken after planting and before the run, so that it holds all that the row put there.
  Tree_t expected = Tree();
  // Replaces an entry that stands or adds a new one, so a row may also list a file whose contents
  // stay the same.
  for (const auto& entry : row.changed) expected[entry.first] = entry.second;
  for (const std::string& path : row.removed) expected.erase(path);

  // Run itself expects exit status 0, so even a row whose archive is refused must end that way.
  RunOutcome outcome = Run(row.arguments, row.limits);

  std::string errorLine = row.errorLine;
  // Wine turns the Linux file-size limit into an error that no Windows volume gives for a file's size.
  const std::string tooBig = "(the file is too big for this system)";
  if (gProgramUnderTest.windows && errorLine.find(tooBig) != std::string::npos) {
    // Replaces the first occurrence only, so a row can name one such member at most.
    errorLine.replace(errorLine.find(tooBig), tooBig.size(), "(could not be written)");
  }
  // The first line is an error's, but where it tells a file replaced or notes something.
  bool isError = !errorLine.empty() && errorLine.rfind("Replaced", 0) != 0 && errorLine.rfind("Note:", 0) != 0;
  std::vector<std::string> lines;
  // The row's text goes in as one element, with its later lines and their indents inside. "Could
  // not open file" becomes "Error: Could not open file", while "Replaced from the archive: a.bin"
  // goes in as it is.
  if (!errorLine.empty()) lines.push_back((isError ? "Error: " : "") + errorLine);
  EXPECT_EQ(outcome.standardOutput, ExpectedConsoleLines({{row.arguments[0], lines}}));
  // Compares the whole scratch folder, so a stray file beside the output folder fails the row as
  // well.
  EXPECT_EQ(Tree(), expected);
}

// Each row runs as a test of its own, with a fresh scratch folder, so rows cannot affect one
// another and their order does not matter.
INSTANTIATE_TEST_SUITE_P(Rows, FaultTest, ::testing::ValuesIn(FaultRows()), RowName<FaultRow>);

}  // namespace
