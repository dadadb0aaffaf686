// The packer's options: the usage and the version end the run at once, with nothing packed and no wait
// for Enter; an unknown option is refused before anything is packed; "--" ends the options. The
// extractor takes none.
#include "pack_fixture.h"

namespace {

// Runs the packer with its input open, as a console nobody has answered: a run that waits for Enter would
// still be running at the end of the wait.
RunOutcome RunWithoutAnswering(PackTest& test, const std::vector<std::string>& arguments) {
  RunningProgram running = StartPackerWithOpenInput(arguments, test.scratch);
  EXPECT_TRUE(EndsWithin(running, 30000)) << "the packer waited for Enter";
  return FinishProgram(running, "\n");
}

struct AnswerCase {
  std::vector<std::string> arguments;
  bool usage;  // else the version
};

TEST_F(PackTest, TheUsageAndTheVersionPackNothingAndDoNotWait) {
  std::vector<AnswerCase> cases = {
      {{"--help"}, true}, {{"-h"}, true}, {{"f", "--help"}, true}, {{"--version"}, false}, {{"--version", "f"}, false}};
  if (gProgramUnderTest.windows) cases.push_back({{"/?"}, true});
  Put("f/00_OrderList.txt", "a.txt\r\n");
  Put("f/a.txt", "alpha");
  const Tree_t before = Tree();
  for (const AnswerCase& answerCase : cases) {
    RunOutcome outcome = RunWithoutAnswering(*this, answerCase.arguments);
    EXPECT_EQ(outcome.exitStatus, 0) << answerCase.arguments[0];
    if (answerCase.usage) {
      EXPECT_EQ(
          outcome.standardOutput.rfind(ConsoleText("Usage: " + PackerName() + " [--add-new] [--onz] FOLDER...\n"), 0),
          0u)
          << outcome.standardOutput;
      EXPECT_NE(outcome.standardOutput.find("--version"), std::string::npos) << "every option is listed";
      EXPECT_NE(outcome.standardOutput.find("--onz"), std::string::npos) << "every option is listed";
    } else {
      EXPECT_EQ(outcome.standardOutput, ConsoleText("one_pack " ONE_VERSION "\n"));
    }
    EXPECT_EQ(Tree(), before) << "nothing packed";
  }
}

TEST_F(PackTest, AnUnknownOptionIsRefusedBeforeAnythingIsPacked) {
  Put("f/00_OrderList.txt", "a.txt\r\n");
  Put("f/a.txt", "alpha");
  const Tree_t before = Tree();
  for (const char* option : {"-x", "--add-nothing", "-"}) {
    RunOutcome outcome = RunWithoutAnswering(*this, {"f", option, "f"});
    EXPECT_EQ(outcome.exitStatus, 2) << option;
    EXPECT_EQ(outcome.standardOutput, ConsoleText(".one packer\n    Error: Unknown option " + std::string(option) +
                                                  " (" + PackerName() + " --help lists them)\n"));
    EXPECT_EQ(Tree(), before) << option << ": nothing packed";
  }
}

TEST_F(PackTest, DoubleDashEndsTheOptions) {
  Put("-dash/00_OrderList.txt", "a.txt\r\n");
  Put("-dash/a.txt", "alpha");
  EXPECT_EQ(Pack({"--", "-dash"}, true).standardOutput, PackerConsole({{"-dash", Wrote("-dash.one", 1)}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/-dash.one") == BuildGamesArchive({{"a.txt", "alpha"}}));
}

TEST_F(ExtractorTest, TheExtractorTakesNoOptions) {
  RunOutcome outcome = Run({"--help", "-h"});
  EXPECT_EQ(outcome.standardOutput,
            ExpectedConsole({{"--help", "Could not open file"}, {"-h", "Could not open file"}}));
}

}  // namespace
