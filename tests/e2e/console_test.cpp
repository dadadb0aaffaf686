// What a user sees on the console, and what loading does with files that are not archives.
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "extractor_fixture.h"

namespace {

const char kNotValid[] = "Doesn't appear to be a valid .one file";
const char kNotOpened[] = "Could not open file";

std::string TwoMemberArchive() { return BuildArchive({{"a.bin", "abc"}, {"b.bin", "hello"}}); }
Tree_t TwoMemberFolder() {
  return {{"00_OrderList.txt", File("a.bin\r\nb.bin\r\n")}, {"a.bin", File("abc")}, {"b.bin", File("hello")}};
}

TEST_F(ExtractorTest, NoArgumentPrintsTheHintAndExitsAtTheEndOfInput) {
  RunOutcome outcome = Run({});
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardOutput,
            ConsoleText(".one extractor - by Quorvin\n\n -> Drag and drop .one bin files onto this application\n"
                        "\nPress enter key to exit...\n"));
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_TRUE(Tree().empty());
}

struct LoadingCase {
  const char* fileName;
  std::string contents;
  const char* errorLine;
};

TEST_F(ExtractorTest, LoadingTestsOnlyTheFourMagicBytes) {
  const LoadingCase cases[] = {
      {"empty.one", "", kNotValid},
      {"one_byte.one", "o", kNotValid},
      {"two_bytes.one", "on", kNotValid},
      {"three_bytes.one", "one", kNotValid},
      {"upper.one", "ONE." + std::string(4, '\0'), kNotValid},
      {"bang.one", "one!" + std::string(4, '\0'), kNotValid},
      {"zip.one", "PK\x03\x04 not an archive of ours", kNotValid},
      {"renamed.txt", BuildArchive({{"m", "x"}}), ""},  // the extension is never looked at
  };
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> expectedRuns;
  for (const LoadingCase& loadingCase : cases) {
    Put(loadingCase.fileName, loadingCase.contents);
    arguments.push_back(loadingCase.fileName);
    expectedRuns.push_back({loadingCase.fileName, loadingCase.errorLine});
  }
  arguments.push_back("missing.one");
  expectedRuns.push_back({"missing.one", kNotOpened});

  RunOutcome outcome = Run(arguments);

  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardOutput, ExpectedConsole(expectedRuns));
  Tree_t expectedTree = {{"renamed", "folder"}, {"renamed/00_OrderList.txt", File("m\r\n")}, {"renamed/m", File("x")}};
  for (const LoadingCase& loadingCase : cases) expectedTree[loadingCase.fileName] = File(loadingCase.contents);
  EXPECT_EQ(Tree(), expectedTree) << "nothing is created for a file that is not an archive";
}

TEST_F(ExtractorTest, ValidArchiveThenNonArchive) {
  Put("a.one", TwoMemberArchive());
  Put("b.txt", "plain text");
  RunOutcome outcome = Run({"a.one", "b.txt"});
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardOutput, ExpectedConsole({{"a.one", ""}, {"b.txt", kNotValid}}));
  EXPECT_EQ(Folder("a"), TwoMemberFolder());
  EXPECT_FALSE(std::filesystem::exists(scratch + "/b"));
}

TEST_F(ExtractorTest, GoesOnPastABadArgumentInTheMiddle) {
  Put("first.one", BuildArchive({{"one.bin", "1"}}));
  Put("third.one", BuildArchive({{"three.bin", "333"}}));
  RunOutcome outcome = Run({"first.one", "second.one", "third.one"});
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardOutput,
            ExpectedConsole({{"first.one", ""}, {"second.one", kNotOpened}, {"third.one", ""}}));
  EXPECT_EQ(Folder("first"), (Tree_t{{"00_OrderList.txt", File("one.bin\r\n")}, {"one.bin", File("1")}}));
  EXPECT_EQ(Folder("third"), (Tree_t{{"00_OrderList.txt", File("three.bin\r\n")}, {"three.bin", File("333")}}));
}

TEST_F(ExtractorTest, SameArchiveTwiceIsExtractedTwice) {
  // "twice.two" cuts to the same folder: it adds a member there and replaces the list the first pass
  // wrote, which the second pass of twice.one replaces again; each pass knows the list as its own.
  Put("twice.one", TwoMemberArchive());
  Put("twice.two", BuildArchive({{"c.bin", "added"}}));
  RunOutcome outcome = Run({"twice.one", "twice.two", "twice.one"});
  EXPECT_EQ(outcome.standardOutput,
            ExpectedConsoleLines({{"twice.one", {}},
                                  {"twice.two", {"Replaced from the archive: 00_OrderList.txt"}},
                                  {"twice.one", {"Replaced from the archive: 00_OrderList.txt"}}}));
  Tree_t expected = TwoMemberFolder();
  expected["c.bin"] = File("added");
  EXPECT_EQ(Folder("twice"), expected);
}

TEST_F(ExtractorTest, PathWithSpacesIsOneArgument) {
  SKIP_OFF_WINDOWS("POSIX hands arguments over as they are; Windows joins and splits the command line again");
  Put("my archives/stage 1.one", TwoMemberArchive());
  RunOutcome outcome = Run({"my archives/stage 1.one"});
  EXPECT_EQ(outcome.standardOutput, ExpectedConsole({{"my archives/stage 1.one", ""}}));
  EXPECT_EQ(Folder("my archives/stage 1"), TwoMemberFolder());
}

// The longest command line Windows passes a program: 32,767 characters with the terminating zero. Send to
// cuts a longer list of files there, in the middle of a path.
const size_t kLongestCommandLine = 32766;

// Arguments that make the command line Wine builds for the extractor exactly `length` characters long:
// `first`, then names of files that do not stand, then `last`. Wine quotes the program's own path, which it
// names on drive Z:; every other argument here holds no space and is not quoted.
std::vector<std::string> ArgumentsOfCommandLine(size_t length, const std::string& first, const std::string& last) {
  std::vector<std::string> arguments = {first};
  size_t used = (2 + 2 + gProgramUnderTest.extractor.size()) + (1 + first.size()) + (1 + last.size());
  size_t room = length - used;
  while (room > 0) {
    size_t nameLength = std::min<size_t>(200, room - 1);
    if (room - (nameLength + 1) == 1) --nameLength;  // no name of nothing next
    std::string name = "missing" + std::to_string(arguments.size()) + "-";
    name.resize(nameLength, 'x');
    if (name.size() > nameLength) name = std::string(nameLength, 'x');
    arguments.push_back(name);
    room -= nameLength + 1;
  }
  arguments.push_back(last);
  return arguments;
}

struct CutListRow {
  const char* what;
  size_t length;
  bool lastStands;
  bool toldCut;
};

// A list that fills the command line to Windows' limit may end in a cut path, which is the list's end and
// not a missing file; one a character shorter, or whose last file stands, is taken as it is.
TEST_F(ExtractorTest, AListWindowsMayHaveCutSaysSoForItsLastPathOnly) {
  SKIP_OFF_WINDOWS("only Windows cuts a program's command line, at its length");
  Put("first.one", TwoMemberArchive());
  Put("tail.one", BuildArchive({{"t.bin", "tail"}}));
  RunOutcome refused = RunProgram(ArgumentsOfCommandLine(kLongestCommandLine + 1, "first.one", "tail.one"), scratch);
  ASSERT_NE(refused.exitStatus, 0) << "a command line one past the limit is refused, so this case is at the limit";
  ASSERT_EQ(refused.standardOutput, "");
  const CutListRow rows[] = {
      {"at the limit, the last path missing", kLongestCommandLine, false, true},
      {"one short of the limit, the last path missing", kLongestCommandLine - 1, false, false},
      {"at the limit, a file standing at the last path, never opened", kLongestCommandLine, true, true},
  };
  for (const CutListRow& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove_all(scratch + "/first");
    std::filesystem::remove_all(scratch + "/tail");
    std::vector<std::string> arguments =
        ArgumentsOfCommandLine(row.length, "first.one", row.lastStands ? "tail.one" : "tail.o");
    RunOutcome outcome = Run(arguments);
    std::vector<std::pair<std::string, std::string>> expected = {{"first.one", ""}};
    for (size_t index = 1; index + 1 < arguments.size(); ++index) expected.push_back({arguments[index], kNotOpened});
    std::string lastLine = row.toldCut ? "Windows cut the list after " + std::to_string(arguments.size() - 1) +
                                             " items; send the rest again"
                           : row.lastStands ? ""
                                            : kNotOpened;
    expected.push_back({arguments.back(), lastLine});
    EXPECT_EQ(outcome.standardOutput, ExpectedConsole(expected));
    EXPECT_EQ(Folder("first"), TwoMemberFolder()) << "the list before the cut is unpacked";
    EXPECT_EQ(std::filesystem::exists(scratch + "/tail"), row.lastStands && !row.toldCut);
  }
}

TEST_F(ExtractorTest, HoldsTheConsoleOpenUntilEnter) {
  Put("a.one", TwoMemberArchive());
  RunningProgram running = StartProgramWithOpenInput({"a.one"}, scratch);
  // A program that does not wait ends long before this, also under valgrind or Wine.
  EXPECT_FALSE(EndsWithin(running, 3000)) << "the program ended without waiting for Enter";
  EXPECT_EQ(ReadWholeFile(running.outputPath), ExpectedConsole({{"a.one", ""}}))
      << "the closing prompt is shown before the wait, also when the output is not a terminal";
  RunOutcome outcome = FinishProgram(running, "\n");
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardOutput, ExpectedConsole({{"a.one", ""}}));
  EXPECT_EQ(Folder("a"), TwoMemberFolder());
}

TEST_F(ExtractorTest, AnArchiveArgumentThatIsNoRegularFileIsNotWaitedFor) {
  SKIP_ON_WINDOWS("FIFOs and sockets are made with POSIX calls here; the Windows run has its own case");
  // Nobody ever writes to the FIFO: a program that waits for a writer never reaches the next argument.
  PutFifo("piped.one");
  Put("ok.one", TwoMemberArchive());
  RunOutcome outcome = Run({"piped.one", "/dev/null", "ok.one"});
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardOutput,
            ExpectedConsole({{"piped.one", kNotOpened}, {"/dev/null", kNotOpened}, {"ok.one", ""}}));
  EXPECT_EQ(Folder("ok"), TwoMemberFolder());
}

TEST_F(ExtractorTest, TheNullDeviceIsNoArchiveOnWindows) {
  if (!gProgramUnderTest.windows) GTEST_SKIP() << "NUL is a Windows device name";
  Put("ok.one", TwoMemberArchive());
  RunOutcome outcome = Run({"NUL", "\\\\.\\NUL", "ok.one"});
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardOutput, ExpectedConsole({{"NUL", kNotOpened}, {"\\\\.\\NUL", kNotOpened}, {"ok.one", ""}}));
  EXPECT_EQ(Folder("ok"), TwoMemberFolder());
}

#ifdef ONE_SHORT_READ_SHIM
TEST_F(ExtractorTest, AShortReadOfTheArchiveIsNotReadInPart) {
  // The shim makes every fread of the program come back one byte short, as a file cut while it is read.
  if (gProgramUnderTest.windows || gProgramUnderTest.instrumented) {
    GTEST_SKIP() << "the shim is preloaded into the native program only, without sanitizers or valgrind";
  }
  Put("cut.one", TwoMemberArchive());
  ASSERT_EQ(setenv("LD_PRELOAD", ONE_SHORT_READ_SHIM, 1), 0);
  RunOutcome outcome = Run({"cut.one"});
  unsetenv("LD_PRELOAD");
  EXPECT_EQ(outcome.standardOutput, ExpectedConsole({{"cut.one", "Could not read the whole file"}}));
  EXPECT_EQ(Tree(), (Tree_t{{"cut.one", File(TwoMemberArchive())}}));
}
#endif

// A sparse file: the size is real, the disk holds almost nothing.
void MakeSparseArchive(const std::string& path, int64_t fileSize) {
  WriteWholeFile(path, BuildArchive({{"m", "x"}}));
  ASSERT_EQ(truncate(path.c_str(), fileSize), 0);
}

TEST_F(ExtractorTest, ArchiveOf2GiBOrMoreGetsAnErrorRatherThanAWrappedSize) {
  // 4 GiB and 81 bytes would wrap to the 81 bytes of the real archive in 32 bits.
  const int64_t sizes[] = {int64_t{1} << 31, (int64_t{1} << 32) + 81};
  for (int64_t fileSize : sizes) {
    MakeSparseArchive(scratch + "/huge.one", fileSize);
    RunOutcome outcome = Run({"huge.one"});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.standardOutput, ExpectedConsole({{"huge.one", "File is too large (2 GiB or more)"}})) << fileSize;
    EXPECT_EQ(Tree().size(), 1u) << "nothing but the archive itself";
  }
}

TEST_F(ExtractorTest, MemoryExhaustionShowsTheBoxAndCreatesNothing) {
  SKIP_ON_WINDOWS("an address-space limit is a POSIX matter; the Windows box has a test of its own");
  if (gProgramUnderTest.instrumented) GTEST_SKIP() << "sanitizers and valgrind need more address space than the cap";
  MakeSparseArchive(scratch + "/big.one", int64_t{1} << 30);
  Put("small.one", BuildArchive({{"m", "x"}}));
  // Standard error in the same file shows where the box comes: after the line of the archive it is for.
  RunOutcome outcome = RunProgram({"big.one", "small.one"}, scratch, {uint64_t{512} << 20, 0, 0, true});
  EXPECT_EQ(outcome.exitStatus, 0);
  std::string console = ExpectedConsole({{"big.one", ""}, {"small.one", ""}});
  console.insert(console.find("\n -> small.one"), "Error: Could not reallocate memory\n");
  EXPECT_EQ(outcome.standardOutput, console);
  EXPECT_FALSE(std::filesystem::exists(scratch + "/big"));
  EXPECT_TRUE(std::filesystem::exists(scratch + "/small/m")) << "the next archive still gets its memory";
}

TEST_F(ExtractorTest, ArchiveEndingInsideItsHeaderCreatesNothing) {
  for (size_t length = 4; length < 8; ++length) {
    std::string contents = BuildArchive({}).substr(0, length);
    Put("short.one", contents);
    RunOutcome outcome = Run({"short.one"});
    EXPECT_EQ(outcome.standardOutput, ExpectedConsole({{"short.one", "Archive is damaged: it ends inside its header"}}))
        << length;
    EXPECT_EQ(Tree(), (Tree_t{{"short.one", File(contents)}})) << length;
  }
}

}  // namespace
