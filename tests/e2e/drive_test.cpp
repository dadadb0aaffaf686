// Folders as Windows resolves them (a drive's own current folder, trailing dots), on a drive letter
// mapped to the scratch folder, for both programs.
#include <cstdlib>
#include <filesystem>

#include "extractor_fixture.h"

namespace {

// Folders as Windows resolves them, on a drive Y: mapped to the scratch folder, whose current folder is
// Y:\d1\data.
class DriveTest : public ExtractorTest {
 public:
  void SetUp() override {
    ExtractorTest::SetUp();
    if (!gProgramUnderTest.windows) GTEST_SKIP() << "drive letters are Windows' own";
    const char* prefix = getenv("WINEPREFIX");
    drive = std::string(prefix != nullptr ? prefix : "") + "/dosdevices/y:";
    if (prefix == nullptr || !std::filesystem::is_directory(std::string(prefix) + "/dosdevices")) {
      GTEST_SKIP() << "needs WINEPREFIX naming the prefix the runner uses";
    }
    std::filesystem::remove(drive);
    std::filesystem::create_directory_symlink(scratch, drive);
    PutFolder("d1/data");
  }
  void TearDown() override {
    if (!drive.empty()) std::filesystem::remove(drive);
    ExtractorTest::TearDown();
  }
  std::string drive;
};

TEST_F(DriveTest, AFolderThatResolvesToTheArchivesFolderOrAboveGetsNothingWritten) {
  const std::string archive = BuildArchive({{"a.bin", "forged"}, {"..one", "forged"}});
  const char* const paths[] = {"Y:.one", "Y:..one", "Y:...one"};  // Y:, Y:. and Y:..: the current folder and above
  for (const char* path : paths) {
    std::filesystem::remove_all(scratch + "/d1");
    Put(std::string("d1/data/") + (path + 2), archive);
    Put("d1/a.bin", "precious");
    Tree_t before = Tree();
    RunOutcome outcome = RunProgram({path}, scratch + "/d1/data");
    EXPECT_EQ(outcome.standardOutput,
              ExpectedConsole(
                  {{path, "Could not create the output folder (it would be the archive's own folder or one above)"}}))
        << path;
    EXPECT_EQ(Tree(), before) << path;
  }
  // "x.\arch" is the archive arch in x, and its cut "x" that folder itself.
  std::filesystem::remove_all(scratch + "/d1");
  Put("x/arch", BuildArchive({{"arch", "forged"}}));
  Tree_t before = Tree();
  EXPECT_EQ(
      Run({"x.\\arch"}).standardOutput,
      ExpectedConsole(
          {{"x.\\arch", "Could not create the output folder (it would be the archive's own folder or one above)"}}));
  EXPECT_EQ(Tree(), before);
}

TEST_F(DriveTest, AnyOtherDriveRelativeFolderIsUnpackedWhereItResolves) {
  Put("d1/data/s.one", BuildArchive({{"a.bin", "alpha"}}));
  RunOutcome outcome = RunProgram({"Y:s.one"}, scratch + "/d1/data");
  EXPECT_EQ(outcome.standardOutput, ExpectedConsole({{"Y:s.one", ""}}));
  EXPECT_EQ(Folder("d1/data/s"), (Tree_t{{"00_OrderList.txt", File("a.bin\r\n")}, {"a.bin", File("alpha")}}));
  EXPECT_FALSE(std::filesystem::exists(scratch + "/a.bin")) << "nothing in the drive's root";
}

TEST_F(DriveTest, ThePackerPacksTheFolderADrivePathNamesBesideIt) {
  if (gProgramUnderTest.packer.empty()) GTEST_SKIP() << "no --packer given";
  Put("d1/data/00_OrderList.txt", "a.txt\r\n");
  Put("d1/data/a.txt", "alpha");
  Put("00_OrderList.txt", "secret\r\n");
  Put("secret", "from the root");
  RunOutcome outcome = RunPacker({"Y:"}, scratch + "/d1/data");
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardOutput << "standard error:\n" << outcome.standardError;
  EXPECT_TRUE(ReadWholeFile(scratch + "/d1/data.one") == BuildGamesArchive({{"a.txt", "alpha"}}))
      << "the drive's current folder, packed beside it";
  EXPECT_FALSE(std::filesystem::exists(scratch + "/d1/data/.one"));
  RunOutcome root = RunPacker({"Y:\\"}, scratch + "/d1/data");
  EXPECT_EQ(root.exitStatus, 1);
  EXPECT_NE(root.standardOutput.find("Error: Not a folder"), std::string::npos) << root.standardOutput;
}

}  // namespace
