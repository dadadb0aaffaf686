// A scratch folder per test, with the helpers the end-to-end cases share.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "archive_builder.h"
#include "program_runner.h"
#include "row_name.h"

// What a program's console shows: its title, then its hint when there are no runs, else each path with the
// line under it ("" for none), then the closing prompt.
std::string ProgramConsole(const std::string& title, const std::string& hint,
                           const std::vector<std::pair<std::string, std::string>>& runs);

// What the extractor's console shows for a run over `archives`: each path with its error line, or "".
std::string ExpectedConsole(const std::vector<std::pair<std::string, std::string>>& archives);

// The same, with every line under each path given whole, without its four spaces ("Error: ...",
// "Not written: NAME (REASON)").
std::string ExpectedConsoleLines(const std::vector<std::pair<std::string, std::vector<std::string>>>& archives);

// The lines of an archive whose `notWritten` members (name and reason, in archive order) were not
// written, out of `entryCount`: the count, then at most ten of them by name, then how many more.
std::vector<std::string> NotWrittenLines(const std::vector<std::pair<std::string, std::string>>& notWritten,
                                         size_t entryCount);

inline std::string File(const std::string& contents) { return "file:" + contents; }

// A folder path of exactly `folderLength` bytes, from components of up to 200 bytes, for the cases at the
// path buffer's edge.
std::string FolderPathOfLength(size_t folderLength);

// Sets when the file (or link, itself) at `path` was last written: `secondsFromNow` from now.
void SetModified(const std::string& path, int secondsFromNow);

// The output of a shell command, or "" where it failed.
std::string CommandOutput(const std::string& command);

// The short name Windows gives a file called `name`, as Wine makes it (a hash of the long name): asked of
// Wine for a file of that name made in `folder`.
std::string ShortNameOf(const std::string& folder, const std::string& name);

// Makes `folder` stand as an earlier unpack left it, for a rerun that replaces what differs: the order
// list `listText` stands there, and the folder's record says this program wrote every file below it, the
// list among them, as it now stands.
void AsUnpackedBefore(const std::string& folder, const std::string& listText);

// Removes a case's scratch folder, or keeps it when the case failed (unless ONE_DROP_SCRATCH is set) or
// ONE_KEEP_SCRATCH is set, and says so.
void ReleaseScratchFolder(const std::string& scratch, bool failed);

// The scratch folder and what both programs' cases plant in it. The helpers are public, so that the rows
// of a table can plant what they need.
class ProgramTest : public ::testing::Test {
 public:
  void SetUp() override {
    scratch = MakeScratchFolder();
    ASSERT_FALSE(scratch.empty());
  }
  // A failed case keeps its scratch folder, and says where; ONE_KEEP_SCRATCH=1 keeps every one.
  void TearDown() override { ReleaseScratchFolder(scratch, HasFailure()); }

  // A FIFO, a hard link to a file that stands, and a symbolic link to `target` (below the scratch folder
  // too), each at a path below the scratch folder, the folders on the way made.
  void PutFifo(const std::string& relativePath);
  void PutHardLink(const std::string& existing, const std::string& linkPath);
  void PutSymbolicLink(const std::string& target, const std::string& linkPath);
  // Writes a file below the scratch folder, making the folders on the way.
  void Put(const std::string& relativePath, const std::string& contents) {
    std::filesystem::path path = std::filesystem::path(scratch) / relativePath;
    std::filesystem::create_directories(path.parent_path());
    WriteWholeFile(path.string(), contents);
  }
  void PutFolder(const std::string& relativePath) {
    std::filesystem::create_directories(std::filesystem::path(scratch) / relativePath);
  }
  // Runs the program here. Every run must end with status 0 and, outside Wine (which writes notes of its
  // own there), nothing on standard error: under valgrind an invalid access or a leak shows in both.
  RunOutcome Run(const std::vector<std::string>& arguments, RunLimits limits = {0, 0, 0, false}) {
    RunOutcome outcome = RunProgram(arguments, scratch, limits);
    EXPECT_EQ(outcome.exitStatus, 0) << "exit status; standard error:\n" << outcome.standardError;
    if (!gProgramUnderTest.windows) {
      EXPECT_EQ(outcome.standardError, "");
    }
    return outcome;
  }
  Tree_t Tree() { return SnapshotTree(scratch); }
  // AsUnpackedBefore, below the scratch folder.
  void PutUnpackedBefore(const std::string& folder, const std::string& listText) {
    AsUnpackedBefore(scratch + "/" + folder, listText);
  }
  // The files of one output folder, by name.
  Tree_t Folder(const std::string& relativePath) {
    return SnapshotTree((std::filesystem::path(scratch) / relativePath).string());
  }

  std::string scratch;
};

// The extractor's cases.
class ExtractorTest : public ProgramTest {};

// A row of a table of runs under limits: its name, and the limits.
struct LimitsRow {
  const char* name;
  RunLimits limits;
};
inline void PrintTo(const LimitsRow& row, std::ostream* stream) { *stream << row.name; }

#define SKIP_ON_WINDOWS(why) \
  if (gProgramUnderTest.windows) GTEST_SKIP() << why
#define SKIP_OFF_WINDOWS(why) \
  if (!gProgramUnderTest.windows) GTEST_SKIP() << why
