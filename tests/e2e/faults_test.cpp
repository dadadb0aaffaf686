// What already stands where the output goes, and the limits of the process: each row plants what a
// user's folder (or someone who can write beside the user's archive) may hold, runs the program, and
// checks the console and the whole scratch tree, outside the output folder included.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "extractor_fixture.h"

namespace {

using Tree_t = std::map<std::string, std::string>;

struct FaultRow {
  const char* what;
  bool onWindows;               // Wine can make and show what the row needs
  std::function<void()> plant;  // the archive and what stands around it
  std::vector<std::string> arguments;
  RunLimits limits;
  const char* errorLine;  // under the archive's " -> " line; "" for none
  Tree_t changed;         // entries that are new or different afterwards
  std::vector<std::string> removed;
};

const std::string kLargeData(5000, 'L');

class FaultTest : public ExtractorTest {
 protected:
  void PutArchive(const std::string& path, const std::vector<MemberSpec>& members) { Put(path, BuildArchive(members)); }
  void PutFifo(const std::string& relativePath) {
    std::string path = scratch + "/" + relativePath;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << relativePath;
  }
  void PutHardLink(const std::string& existing, const std::string& linkPath) {
    std::filesystem::create_directories(std::filesystem::path(scratch + "/" + linkPath).parent_path());
    ASSERT_EQ(link((scratch + "/" + existing).c_str(), (scratch + "/" + linkPath).c_str()), 0) << linkPath;
    struct stat linked = {};
    ASSERT_EQ(stat((scratch + "/" + existing).c_str(), &linked), 0);
    ASSERT_EQ(linked.st_nlink, 2u) << linkPath;
  }
  void PutSymbolicLink(const std::string& target, const std::string& linkPath) {
    ASSERT_EQ(symlink((scratch + "/" + target).c_str(), (scratch + "/" + linkPath).c_str()), 0) << linkPath;
    ASSERT_TRUE(std::filesystem::is_symlink(scratch + "/" + linkPath)) << linkPath;
  }

  void RunRow(const FaultRow& row) {
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    row.plant();
    if (HasFatalFailure()) return;
    Tree_t expected = Tree();
    for (const auto& entry : row.changed) expected[entry.first] = entry.second;
    for (const std::string& path : row.removed) expected.erase(path);

    RunOutcome outcome = Run(row.arguments, row.limits);

    EXPECT_EQ(outcome.standardOutput, ExpectedConsole({{row.arguments[0], row.errorLine}})) << row.what;
    EXPECT_EQ(Tree(), expected) << row.what;
  }
};

TEST_F(FaultTest, WhatStandsWhereTheOutputGoesIsNeverWrittenThroughOrLost) {
  const RunLimits none = {0, 0, 0, false};
  const Tree_t twoMembers = {{"x", "folder"},
                             {"x/00_OrderList.txt", File("a.bin\r\nb.bin\r\n")},
                             {"x/a.bin", File("alpha")},
                             {"x/b.bin", File("beta")}};
  auto twoMemberArchive = [&] { PutArchive("x.one", {{"a.bin", "alpha"}, {"b.bin", "beta"}}); };
  const std::string deepFolder = std::string(200, 'd') + "/" + std::string(200, 'd') + "/" + std::string(200, 'd') +
                                 "/" + std::string(200, 'd') + "/" +
                                 std::string(170, 'f');  // 974 bytes: room for the list, not for a 56-byte name
  const std::vector<FaultRow> rows = {
      {"1: the output folder is a link to a folder elsewhere",
       true,
       [&] {
         twoMemberArchive();
         Put("elsewhere/a.bin", "precious");
         PutSymbolicLink("elsewhere", "x");
       },
       {"x.one"},
       none,
       "Could not create the output folder",
       {},
       {}},
      {"2: an archive named ... cuts to the folder above",
       false,
       [&] {
         PutArchive("inner/...", {{"a.bin", "forged"}});
         Put("a.bin", "precious");
       },
       {"inner/..."},
       none,
       "Could not create the output folder",
       {},
       {}},
      {"2: x/..one cuts to the archive's own folder",
       false,
       [&] {
         PutArchive("x/..one", {{"a.bin", "forged"}});
         Put("x/a.bin", "neighbour");
       },
       {"x/..one"},
       none,
       "Could not create the output folder",
       {},
       {}},
      {"2: x/.one cuts to x/",
       false,
       [&] {
         PutArchive("x/.one", {{"a.bin", "forged"}});
         Put("x/a.bin", "neighbour");
       },
       {"x/.one"},
       none,
       "Could not create the output folder",
       {},
       {}},
      {"3: a FIFO at a member's path and at the order list's",
       false,
       [&] {
         twoMemberArchive();
         PutFifo("x/a.bin");
         PutFifo("x/00_OrderList.txt");
       },
       {"x.one"},
       none,
       "",
       twoMembers,
       {}},
      {"4: a hard link at a member's path",
       false,
       [&] {
         twoMemberArchive();
         Put("elsewhere/linked.txt", "precious");
         PutHardLink("elsewhere/linked.txt", "x/a.bin");
       },
       {"x.one"},
       none,
       "",
       twoMembers,
       {}},
      {"4: a hard link at a member's path, on a full disk",
       false,
       [&] {
         PutArchive("x.one", {{"a.bin", kLargeData}});
         Put("elsewhere/linked.txt", "precious");
         PutHardLink("elsewhere/linked.txt", "x/a.bin");
       },
       {"x.one"},
       {0, 1000, 0, false},
       "1 of 1 members could not be written in full",
       {{"x/00_OrderList.txt", File("a.bin\r\n")}},
       {}},
      {"5: a file-size limit, as a quota sets it",
       true,
       [&] {
         PutArchive("x.one", {{"small.bin", "s"}, {"big.bin", kLargeData}});
       },
       {"x.one"},
       {0, 1000, 0, false},
       "1 of 2 members could not be written in full",
       {{"x", "folder"}, {"x/00_OrderList.txt", File("small.bin\r\nbig.bin\r\n")}, {"x/small.bin", File("s")}},
       {}},
      {"6: a 64 KiB stack", false, twoMemberArchive, {"x.one"}, {0, 0, 64 * 1024, false}, "", twoMembers, {}},
      {"7: extracting again on a nearly full disk keeps the earlier good file",
       true,
       [&] {
         PutArchive("x.one", {{"big.bin", kLargeData}});
         Put("x/big.bin", kLargeData);
       },
       {"x.one"},
       {0, 1000, 0, false},
       "1 of 1 members could not be written in full",
       {{"x/00_OrderList.txt", File("big.bin\r\n")}},
       {}},
      {"8: a regular file stands at the folder path",
       true,
       [&] {
         twoMemberArchive();
         Put("x", "a file");
       },
       {"x.one"},
       none,
       "Could not create the output folder",
       {},
       {}},
      {"8: the folder path is the archive itself",
       true,
       [&] {
         PutArchive("noext", {{"a.bin", "alpha"}});
       },
       {"noext"},
       none,
       "Could not create the output folder",
       {},
       {}},
      {"9: one member name does not fit the path buffer",
       true,
       [&] {
         PutArchive(deepFolder + ".one", {{"a.bin", "alpha"}, {std::string(56, 'n'), "long"}, {"b.bin", "beta"}});
       },
       {deepFolder + ".one"},
       none,
       "1 of 3 members could not be written in full",
       {{deepFolder, "folder"},
        {deepFolder + "/00_OrderList.txt", File("a.bin\r\n" + std::string(56, 'n') + "\r\nb.bin\r\n")},
        {deepFolder + "/a.bin", File("alpha")},
        {deepFolder + "/b.bin", File("beta")}},
       {}},
      {"11: a member named like the order list in other letters",
       true,
       [&] {
         PutArchive("x.one", {{"a.bin", "alpha"}, {"00_ORDERLIST.TXT", std::string(300, 'F')}});
       },
       {"x.one"},
       none,
       "",
       {{"x", "folder"}, {"x/00_OrderList.txt", File("a.bin\r\n00_ORDERLIST.TXT\r\n")}, {"x/a.bin", File("alpha")}},
       {}},
      {"12: a folder given as an archive",
       true,
       [&] { PutFolder("stage.one"); },
       {"stage.one"},
       none,
       "Could not open file",
       {},
       {}},
      {"13: a folder stands at a member's name",
       true,
       [&] {
         twoMemberArchive();
         PutFolder("x/a.bin");
       },
       {"x.one"},
       none,
       "1 of 2 members could not be written in full",
       {{"x/00_OrderList.txt", File("a.bin\r\nb.bin\r\n")}, {"x/b.bin", File("beta")}},
       {}},
      {"13: a folder at a member's name in an archive that is damaged too",
       true,
       [&] {
         Put("x.one", BuildRawArchive(3, {{"a.bin", 0, 4}, {"b.bin", 0, 4}, {"c.bin", 8, 400}}, ""));
         PutFolder("x/a.bin");
       },
       {"x.one"},
       none,
       "Archive is damaged: 2 of 3 members were not extracted",
       {{"x/00_OrderList.txt", File("a.bin\r\nb.bin\r\nc.bin\r\n")}, {"x/b.bin", File("one.")}},
       {}},
      {"14: a link at the order list's name",
       false,
       [&] {
         twoMemberArchive();
         Put("elsewhere/list.txt", "precious");
         PutFolder("x");
         PutSymbolicLink("elsewhere/list.txt", "x/00_OrderList.txt");
       },
       {"x.one"},
       none,
       "The order list could not be written in full",
       {{"x/a.bin", File("alpha")}, {"x/b.bin", File("beta")}},
       {}},
  };
  for (const FaultRow& row : rows) {
    if (gProgramUnderTest.windows && !row.onWindows) continue;
    bool underValgrind = gProgramUnderTest.runner.find("valgrind") != std::string::npos;
    if (row.limits.stackSize != 0 && underValgrind) continue;  // valgrind runs the program on a stack of its own
    RunRow(row);
  }
}

}  // namespace
