/*
 * Runs a program as a child process with its output captured in temporary files, and gives back
 * its exit status and both texts. StartChildProgram makes the files and forks, StartChild prepares
 * the child and becomes the program, and CollectOutcome waits, reads the files and deletes them.
 * RunProgram and RunPacker do all of it in one call; a program begun by one of the Start functions
 * has to be passed to FinishProgram, or its files and its ended process remain. The paths and the
 * runner come from gProgramUnderTest, which must be filled in before the first run.
 */
#include "program_runner.h"

#include "file_tree.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

ProgramUnderTest gProgramUnderTest;

namespace {

int MakeCaptureFile(std::string* path) {
  char pattern[] = "/tmp/one-capture-XXXXXX";
  // mkstemp writes the chosen name over the X's, so the path can be copied only after the call.
  int descriptor = mkstemp(pattern);
  *path = pattern;
  return descriptor;
}

// `input` is the descriptor that becomes standard input, or -1 for input at its end.
[[noreturn]] void StartChild(const std::vector<std::string>& command, const std::string& workingFolder, int input,
                             int outputFile, int errorFile, RunLimits limits) {
  // The child also becomes the leader of its own process group, which lets WaitForChild kill it
  // together with what it started.
  setsid();
  if (input < 0) input = open("/dev/null", O_RDONLY);
  // As in a shell, 126 tells of a failed setup and 127, below, of a failed exec. _exit leaves the
  // test's exit handlers and its copied stdio buffers alone.
  if (input < 0 || chdir(workingFolder.c_str()) != 0) _exit(126);
  dup2(input, 0);
  dup2(outputFile, 1);
  // Shared this way, both descriptors have one file offset, so neither overwrites the other and
  // the error file stays empty.
  dup2(limits.errorIntoOutput ? outputFile : errorFile, 2);
  if (limits.addressSpace != 0) {
    struct rlimit limit = {limits.addressSpace, limits.addressSpace};
    setrlimit(RLIMIT_AS, &limit);
  }
  if (limits.fileSize != 0) {
    // An ignored signal stays ignored across exec, where a handler would be reset, so this reaches
    // the runner.
    if (gProgramUnderTest.windows) signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {limits.fileSize, limits.fileSize};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (limits.stackSize != 0) {
    struct rlimit limit = {limits.stackSize, limits.stackSize};
    setrlimit(RLIMIT_STACK, &limit);
  }
#ifdef ONE_FAILING_CALLS_SHIM
  if (!limits.failingCalls.empty()) setenv("LD_PRELOAD", ONE_FAILING_CALLS_SHIM, 1);
#endif
  // putenv keeps the pointer it is given instead of copying the text, hence the duplicate.
  for (const std::string& failing : limits.failingCalls) putenv(strdup(failing.c_str()));
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

int WaitForChild(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  // waitpid gives 0 for as long as the child runs, so the loop looks every 5 ms for up to 120
  // seconds.
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-child, SIGKILL);
      // Blocks until the killed child is reaped, so that no zombie is left. A timeout and a death
      // by signal both give -1.
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

RunningProgram StartChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::string& workingFolder, RunLimits limits, bool openInput) {
  // The command grows from the outside in: with diskRoom 4096 and the runner wine it reads unshare
  // -m sh full_disk_run.sh 4096 wine program arguments.
  std::vector<std::string> command;
  if (limits.diskRoom != 0) {
    command = {"unshare", "-m", "sh", ONE_TESTS_FOLDER "/full_disk_run.sh", std::to_string(limits.diskRoom)};
  }
  if (!gProgramUnderTest.runner.empty()) command.push_back(gProgramUnderTest.runner);
  command.push_back(program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  RunningProgram running = {-1, -1, "", ""};
  int outputFile = MakeCaptureFile(&running.outputPath);
  int errorFile = MakeCaptureFile(&running.errorPath);
  int inputPipe[2] = {-1, -1};
  if (openInput && pipe(inputPipe) != 0) inputPipe[0] = inputPipe[1] = -1;
  running.processId = fork();
  if (running.processId == 0) {
    // If the child kept this copy of the writing end, its input would never come to an end, even
    // after the test closed its own.
    if (inputPipe[1] >= 0) close(inputPipe[1]);
    StartChild(command, workingFolder, inputPipe[0], outputFile, errorFile, limits);
  }
  close(outputFile);
  close(errorFile);
  // With the reading end open only in the child, a write after the program's end fails at once.
  if (inputPipe[0] >= 0) close(inputPipe[0]);
  running.input = inputPipe[1];
  return running;
}

RunOutcome CollectOutcome(RunningProgram& running) {
  RunOutcome outcome = {-1, "", ""};
  // The wait comes before the reading, since the files are complete only once the program has
  // ended. After a failed fork the status stays -1.
  if (running.processId > 0) outcome.exitStatus = WaitForChild(running.processId);
  outcome.standardOutput = ReadWholeFile(running.outputPath);
  outcome.standardError = ReadWholeFile(running.errorPath);
  unlink(running.outputPath.c_str());
  unlink(running.errorPath.c_str());
  return outcome;
}

// Runs a program to its end.
RunOutcome RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& workingFolder, RunLimits limits) {
  RunningProgram running = StartChildProgram(program, arguments, workingFolder, limits, false);
  return CollectOutcome(running);
}

}  // namespace

RunOutcome RunProgram(const std::vector<std::string>& arguments, const std::string& workingFolder, RunLimits limits) {
  return RunToEnd(gProgramUnderTest.extractor, arguments, workingFolder, limits);
}

RunOutcome RunPacker(const std::vector<std::string>& arguments, const std::string& workingFolder, RunLimits limits) {
  return RunToEnd(gProgramUnderTest.packer, arguments, workingFolder, limits);
}

const char* const kNoFailingCalls =
    "the failing-calls shim is preloaded into the native program only, without sanitizers or valgrind";

bool FailingCallsAvailable() {
#ifdef ONE_FAILING_CALLS_SHIM
  return !gProgramUnderTest.windows && !gProgramUnderTest.instrumented;
#else
  return false;
#endif
}

bool FullDiskAvailable() {
  // Being static, the trial mount is made once per test process. The script saves the mount's
  // status because rmdir would otherwise replace it.
  static const bool available =
      system(
          "folder=$(mktemp -d) && unshare -m mount -t tmpfs -o size=64k tmpfs \"$folder\" >/dev/null 2>&1;"
          " status=$?; rmdir \"$folder\"; exit $status") == 0;
  return available;
}

RunningProgram StartProgramWithOpenInput(const std::vector<std::string>& arguments, const std::string& workingFolder) {
  return StartChildProgram(gProgramUnderTest.extractor, arguments, workingFolder, {0, 0, 0, false}, true);
}

RunningProgram StartPackerWithOpenInput(const std::vector<std::string>& arguments, const std::string& workingFolder) {
  return StartChildProgram(gProgramUnderTest.packer, arguments, workingFolder, {0, 0, 0, false}, true);
}

RunningProgram StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& workingFolder, RunLimits limits) {
  return StartChildProgram(program, arguments, workingFolder, limits, false);
}

bool EndsWithin(const RunningProgram& running, int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < deadline) {
    // Looks without reaping, so that FinishProgram still gets the exit status.
    siginfo_t information = {};
    // With WNOHANG, waitid returns 0 for a running child too; only si_pid, zeroed before each
    // look, tells the two apart.
    if (waitid(P_PID, static_cast<id_t>(running.processId), &information, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        information.si_pid != 0) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

RunOutcome FinishProgram(RunningProgram& running, const std::string& input) {
  if (running.input >= 0) {
    signal(SIGPIPE, SIG_IGN);  // a program that has already ended must not end the test
    ssize_t written = input.empty() ? 0 : write(running.input, input.data(), input.size());
    (void)written;  // a program that ended early shows in its outcome
    // Closing before the wait matters: a program that reads to the end of its input would
    // otherwise hang until the 120 seconds are over.
    close(running.input);
    running.input = -1;
  }
  return CollectOutcome(running);
}

std::string ConsoleText(const std::string& text) {
  if (!gProgramUnderTest.windows) return text;
  std::string converted;
  for (char character : text) {
    // "a\n" becomes "a\r\n", and "a\r\n" becomes "a\r\r\n", as the runtime's text mode does not
    // look for a CR already there.
    if (character == '\n') converted += '\r';
    converted += character;
  }
  return converted;
}

std::string MakeScratchFolder() {
  char pattern[] = "/tmp/one-e2e-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made != nullptr ? made : "";
}
