// Runs the built extractor as a user would, in a folder of the test's, and snapshots folders.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ProgramUnderTest {
  std::string program;  // the extractor
  std::string runner;   // empty, or a command that runs it (wine)
  bool windows;         // the program is the Windows build
  bool instrumented;    // sanitizers or valgrind watch it, and need more address space than a cap allows
};
extern ProgramUnderTest gProgramUnderTest;

struct RunOutcome {
  int exitStatus;  // -1 when it did not exit normally
  std::string standardOutput;
  std::string standardError;
};

// Caps on the program's resources, in bytes; 0 for none. Past the file-size cap a write fails as on a
// full disk.
struct RunLimits {
  uint64_t addressSpace;
  uint64_t fileSize;
};

// Runs the program in a new session, without a controlling terminal, with standard input at its end.
RunOutcome RunProgram(const std::vector<std::string>& arguments, const std::string& workingFolder,
                      RunLimits limits = {0, 0});

// The console text a program prints for `text`: the Windows runtime writes CR LF for each newline.
std::string ConsoleText(const std::string& text);

// Every file, folder and symbolic link below `root`, by relative path: "file:" and the contents,
// "folder", or "link:" and the target; files too large to hold say only their size. Links are not
// followed.
std::map<std::string, std::string> SnapshotTree(const std::string& root);

std::string MakeScratchFolder();
void WriteWholeFile(const std::string& path, const std::string& contents);
