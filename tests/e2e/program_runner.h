// Runs the built extractor as a user would, in a scratch folder of the test's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_tree.h"

struct ProgramUnderTest {
  std::string extractor;
  std::string packer;  // its packer, for the round-trip cases
  std::string runner;  // empty, or a command that runs it (wine)
  bool windows;        // the program is the Windows build
  bool instrumented;   // sanitizers or valgrind watch it, and need more address space than a cap allows
  unsigned codePage;   // the ANSI code page of the Windows locale it runs in, when a test run names one
  // Built without files that vanish with the process: a cut run may leave its temporary file behind.
  bool namedTemporaries;
  // Built without Linux's extended-attribute calls: a replaced file's access list is not carried over.
  bool withoutAccessLists;
};
extern ProgramUnderTest gProgramUnderTest;

struct RunOutcome {
  int exitStatus;  // -1 when it did not exit normally
  std::string standardOutput;
  std::string standardError;
};

// Caps on the program's resources, in bytes; 0 for none. Past the file-size cap the system sends SIGXFSZ,
// which the program must ignore so that the write fails as on a full disk (under Wine the runner ignores
// it for the program, which cannot).
struct RunLimits {
  uint64_t addressSpace;
  uint64_t fileSize;
  uint64_t stackSize;
  bool errorIntoOutput;  // standard error into the same file as standard output, to see their order
  // The room left on the working folder's volume: a tmpfs of just that much more than the folder holds,
  // mounted over it in a mount namespace of the run's own (Linux only; see FullDiskAvailable).
  uint64_t diskRoom = 0;
  // System calls made to fail, as the failing-calls shim reads them ("ONE_FAIL_FSYNC_FILE=EIO"); the shim
  // is preloaded into the run when any is named (see FailingCallsAvailable).
  std::vector<std::string> failingCalls = {};
};

// Whether a run can have system calls failed: a native build, with no sanitizer or valgrind, which a
// preloaded library would not load under.
bool FailingCallsAvailable();
extern const char* const kNoFailingCalls;  // the reason to skip where it cannot

// Whether this system lets a run have a full disk of its own (a tmpfs mounted inside `unshare -m`).
bool FullDiskAvailable();

// Runs the program in a new session, without a controlling terminal, with standard input at its end.
RunOutcome RunProgram(const std::vector<std::string>& arguments, const std::string& workingFolder,
                      RunLimits limits = {0, 0, 0, false});

// Runs the packer the same way.
RunOutcome RunPacker(const std::vector<std::string>& arguments, const std::string& workingFolder,
                     RunLimits limits = {0, 0, 0, false});

// A program started with its standard input on a pipe of the test's, as a console that nobody has
// answered yet.
struct RunningProgram {
  int processId;
  int input;  // the pipe's writing end
  std::string outputPath;
  std::string errorPath;
};
RunningProgram StartProgramWithOpenInput(const std::vector<std::string>& arguments, const std::string& workingFolder);
// The packer, the same way.
RunningProgram StartPackerWithOpenInput(const std::vector<std::string>& arguments, const std::string& workingFolder);
// `program` (the extractor or the packer) started with standard input at its end, to be watched while it
// runs; FinishProgram(running, "") collects it.
RunningProgram StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& workingFolder, RunLimits limits = {0, 0, 0, false});
// Whether the program ends within `milliseconds`.
bool EndsWithin(const RunningProgram& running, int milliseconds);
// Writes `input` (such as the user's Enter), closes the pipe and waits for the end.
RunOutcome FinishProgram(RunningProgram& running, const std::string& input);

// The console text a program prints for `text`: the Windows runtime writes CR LF for each newline.
std::string ConsoleText(const std::string& text);

std::string MakeScratchFolder();
