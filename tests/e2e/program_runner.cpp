#include "program_runner.h"

#include "file_tree.h"

#include <chrono>
#include <csignal>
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
  int descriptor = mkstemp(pattern);
  *path = pattern;
  return descriptor;
}

[[noreturn]] void StartChild(const std::vector<std::string>& command, const std::string& workingFolder, int outputFile,
                             int errorFile, RunLimits limits) {
  setsid();
  int input = open("/dev/null", O_RDONLY);
  if (input < 0 || chdir(workingFolder.c_str()) != 0) _exit(126);
  dup2(input, 0);
  dup2(outputFile, 1);
  dup2(errorFile, 2);
  if (limits.addressSpace != 0) {
    struct rlimit limit = {limits.addressSpace, limits.addressSpace};
    setrlimit(RLIMIT_AS, &limit);
  }
  if (limits.fileSize != 0) {
    signal(SIGXFSZ, SIG_IGN);  // a failed write, not a killed process
    struct rlimit limit = {limits.fileSize, limits.fileSize};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

int WaitForChild(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

RunOutcome RunProgram(const std::vector<std::string>& arguments, const std::string& workingFolder, RunLimits limits) {
  std::vector<std::string> command;
  if (!gProgramUnderTest.runner.empty()) command.push_back(gProgramUnderTest.runner);
  command.push_back(gProgramUnderTest.program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::string outputPath;
  std::string errorPath;
  int outputFile = MakeCaptureFile(&outputPath);
  int errorFile = MakeCaptureFile(&errorPath);
  RunOutcome outcome = {-1, "", ""};
  pid_t child = fork();
  if (child == 0) StartChild(command, workingFolder, outputFile, errorFile, limits);
  close(outputFile);
  close(errorFile);
  if (child > 0) outcome.exitStatus = WaitForChild(child);
  outcome.standardOutput = ReadWholeFile(outputPath);
  outcome.standardError = ReadWholeFile(errorPath);
  unlink(outputPath.c_str());
  unlink(errorPath.c_str());
  return outcome;
}

std::string ConsoleText(const std::string& text) {
  if (!gProgramUnderTest.windows) return text;
  std::string converted;
  for (char character : text) {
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
