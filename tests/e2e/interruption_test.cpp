// A run cut short while it writes (killed, interrupted, terminated) leaves no partial file at any name
// and no temporary file, and whatever stood before is as it was.
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <algorithm>
#include <thread>

#include "extractor_fixture.h"

namespace {

// How many bytes a process has written, from the kernel's own count; -1 once it is gone.
int64_t WrittenBytes(int processId) {
  std::ifstream io("/proc/" + std::to_string(processId) + "/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value) {
    if (key == "wchar:") return value;
  }
  return -1;
}

// The session's processes: the program itself, and under Wine the processes that Wine starts with it.
std::vector<int> SessionProcesses(int sessionId) {
  std::vector<int> found;
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return found;
  for (struct dirent* entry = readdir(processes); entry != nullptr; entry = readdir(processes)) {
    int processId = atoi(entry->d_name);
    if (processId <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(processId) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t afterName = line.rfind(')');
    if (afterName == std::string::npos) continue;
    std::istringstream fields(line.substr(afterName + 2));
    std::string state;
    int parent = 0, group = 0, session = 0;
    fields >> state >> parent >> group >> session;
    if (session == sessionId && state != "Z") found.push_back(processId);
  }
  closedir(processes);
  return found;
}

// The size of the largest file below `folder` smaller than `before` that the process has open, through
// its own descriptors: a file being written has no name to look at while it is anonymous, and the
// archive being read is larger than any file being written.
int64_t LargestOpenFile(int processId, const std::string& folder, int64_t before) {
  std::string descriptors = "/proc/" + std::to_string(processId) + "/fd";
  DIR* entries = opendir(descriptors.c_str());
  if (entries == nullptr) return -1;
  int64_t largest = -1;
  for (struct dirent* entry = readdir(entries); entry != nullptr; entry = readdir(entries)) {
    std::string path = descriptors + "/" + entry->d_name;
    char target[4096];
    ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    struct stat opened;
    if (length <= 0 || std::string(target, static_cast<size_t>(length)).compare(0, folder.size(), folder) != 0 ||
        stat(path.c_str(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
      continue;
    }
    if (opened.st_size < before) largest = std::max<int64_t>(largest, opened.st_size);
  }
  closedir(entries);
  return largest;
}

// The process of the program's session with the most output, as `measure` counts it, into `writer` and
// `written`; false when the session has ended.
bool FindWriter(int sessionId, const std::function<int64_t(int)>& measure, int* writer, int64_t* written) {
  std::vector<int> processes = SessionProcesses(sessionId);
  *writer = -1;
  *written = -1;
  for (int processId : processes) {
    int64_t bytes = measure(processId);
    if (bytes > *written) {
      *written = bytes;
      *writer = processId;
    }
  }
  return !processes.empty();
}

// Sends `signalNumber` to the process of the program's session with the most output, as `measure` counts
// it, once that is more than `from` bytes and fewer than `before`, so that the cut falls inside the
// output; false when the program ended first. Once a process has written half of `from`, it is the writer,
// and only it is asked: a scan of every process takes milliseconds on a busy machine, in which the
// writing could pass the whole window.
bool CutWhileWriting(RunningProgram& running, int signalNumber, const std::function<int64_t(int)>& measure,
                     int64_t from, int64_t before) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int writer = -1;
  while (std::chrono::steady_clock::now() < deadline) {
    int64_t written = writer >= 0 ? measure(writer) : -1;
    if (written < 0 && !FindWriter(running.processId, measure, &writer, &written)) return false;
    if (written <= from / 2) writer = -1;
    if (written >= before) return false;
    if (written > from) return kill(writer, signalNumber) == 0;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

// Whether the process has stopped (SIGSTOP), from its state in /proc.
bool IsStopped(int processId) {
  std::ifstream stat("/proc/" + std::to_string(processId) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t afterName = line.rfind(')');
  return afterName != std::string::npos && line.size() > afterName + 2 && line[afterName + 2] == 'T';
}

// Sends `signalNumber` to the program once the failing-calls shim has stopped it inside a write (let go
// on with SIGCONT where the signal waits for that), so that the cut lands there whatever the load; false
// when the program ended first.
bool CutWhereStopped(const RunningProgram& running, int signalNumber) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    if (IsStopped(running.processId)) {
      if (kill(running.processId, signalNumber) != 0) return false;
      return signalNumber == SIGKILL || kill(running.processId, SIGCONT) == 0;
    }
    if (EndsWithin(running, 1)) return false;
  }
  return false;
}

// A name the program gives its own temporary files, or anything else it has no business leaving.
bool IsTemporaryName(const std::string& path) {
  return path.find(".one-") != std::string::npos && path.find(".tmp") != std::string::npos;
}

struct Cut {
  const char* name;
  int signalNumber;
};

void PrintTo(const Cut& cut, std::ostream* out) { *out << cut.name; }

const Cut kCuts[] = {{"Kill", SIGKILL}, {"Interrupt", SIGINT}, {"Terminate", SIGTERM}};

class InterruptionTest : public ExtractorTest, public ::testing::WithParamInterface<Cut> {
 public:
  void SetUp() override {
    ExtractorTest::SetUp();
    if (gProgramUnderTest.instrumented) GTEST_SKIP() << "cut short by the kernel's write count, not under a watcher";
  }

  // Members of distinct bytes, `memberSize` each, in a folder with its order list.
  void PutFolderToPack(const std::string& folder, size_t memberCount, size_t memberSize) {
    std::string list;
    for (size_t index = 0; index < memberCount; ++index) {
      std::string name = "m" + std::to_string(index) + ".bin";
      Put(folder + "/" + name, std::string(memberSize, static_cast<char>('a' + index % 26)));
      list += name + "\r\n";
    }
    Put(folder + "/00_OrderList.txt", list);
  }

  // Starts `program`, cuts it once it has written between a tenth and a half of `outputSize`, as `measure`
  // counts it, and waits for its end and for what the system removes after it.
  void StartAndCut(const std::string& program, const std::vector<std::string>& arguments,
                   const std::function<int64_t(int)>& measure, int64_t outputSize) {
    // Natively the program stops itself halfway through its output, and is cut there. Under Wine, which
    // takes no preloaded shim, anywhere in the middle of the writing: a wide window, so that a loaded
    // machine does not miss it.
    bool held = FailingCallsAvailable();
    RunLimits limits = {0, 0, 0, false};
    if (held) limits.failingCalls = {"ONE_STOP_IN_WRITE=" + std::to_string(outputSize / 2)};
    RunningProgram running = StartProgram(program, arguments, scratch, limits);
    bool cut = held ? CutWhereStopped(running, GetParam().signalNumber)
                    : CutWhileWriting(running, GetParam().signalNumber, measure, outputSize / 10, outputSize * 9 / 10);
    RunOutcome outcome = FinishProgram(running, "");
    ASSERT_TRUE(cut) << "the program ended before it could be cut; standard output:\n" << outcome.standardOutput;
    // Wine ends a program on SIGINT as on Ctrl-C, and its own status for that reads 0 here.
    if (!gProgramUnderTest.windows) {
      EXPECT_NE(outcome.exitStatus, 0) << "a cut run must not end as a good one";
    }
    // Wine's server closes the files of a killed program a moment after it is gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!gProgramUnderTest.namedTemporaries && HasTemporaryFile() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // The tree after the cut, without the temporary files a build without vanishing ones may leave. On
  // Windows a cut between making a temporary file and marking it to vanish leaves it empty, which the
  // next run over the folder removes: that one case, and no other, is allowed there.
  Tree_t TreeAfterCut() {
    Tree_t after = Tree();
    for (auto item = after.begin(); item != after.end();) {
      bool allowed = IsTemporaryName(item->first) &&
                     (gProgramUnderTest.namedTemporaries || (gProgramUnderTest.windows && item->second == File("")));
      item = allowed ? after.erase(item) : std::next(item);
    }
    return after;
  }

  bool HasTemporaryFile() {
    for (const auto& item : Tree()) {
      if (IsTemporaryName(item.first)) return true;
    }
    return false;
  }
};

// Enough to pack that the writing lasts long enough to be cut on a loaded machine, where the system
// copies each member in one call.
const size_t kMemberCount = 160;
const size_t kMemberSize = 1 << 20;

TEST_P(InterruptionTest, APackCutShortLeavesNoArchiveAndNoTemporaryFile) {
  PutFolderToPack("f", kMemberCount, kMemberSize);
  const Tree_t before = Tree();
  StartAndCut(gProgramUnderTest.packer, {"f"}, WrittenBytes, kMemberCount * kMemberSize);
  EXPECT_EQ(TreeAfterCut(), before) << "a partial f.one, or a temporary file, was left";
}

TEST_P(InterruptionTest, APackCutShortOverAnEarlierArchiveKeepsItAndItsBackup) {
  PutFolderToPack("f", kMemberCount, kMemberSize);
  Put("f.one", BuildArchive({{"earlier", "the archive the user has"}}));
  Put("f.one.bak", BuildArchive({{"first", "the first archive"}}));
  const Tree_t before = Tree();
  StartAndCut(gProgramUnderTest.packer, {"f"}, WrittenBytes, kMemberCount * kMemberSize);
  EXPECT_EQ(TreeAfterCut(), before) << "the earlier archive or its .bak changed, or a temporary file was left";
}

TEST_P(InterruptionTest, AnExtractionRerunCutShortKeepsTheEarlierMemberAndLeavesNoTemporaryFile) {
  const size_t bigSize = 96 << 20;
  Put("x.one", BuildArchive({{"big.bin", std::string(bigSize, 'B')}, {"small.bin", "the new small member"}}));
  Put("x/big.bin", "the earlier big member");
  Put("x/small.bin", "the earlier small member");
  PutUnpackedBefore("x", "big.bin\r\nsmall.bin\r\n");  // a rerun that replaces both
  const Tree_t before = Tree();
  // The big member is written in one call, which /proc/PID/io counts only once it returns: the cut is timed
  // by the file's own size, and falls inside that call.
  const std::string folder = scratch;
  auto measure = [&folder, bigSize](int processId) { return LargestOpenFile(processId, folder, bigSize / 2); };
  StartAndCut(gProgramUnderTest.extractor, {"x.one"}, measure, bigSize);
  // Wine ends a program on SIGINT a moment after the signal, as Ctrl-C, and the run goes on meanwhile: a
  // member may then be whole (the big one's write done, or failed and the small one written after it).
  // Never a partial one.
  Tree_t after = TreeAfterCut();
  if (gProgramUnderTest.windows) {
    if (ReadWholeFile(scratch + "/x/big.bin") == std::string(bigSize, 'B')) after["x/big.bin"] = before.at("x/big.bin");
    if (after["x/small.bin"] == File("the new small member")) after["x/small.bin"] = before.at("x/small.bin");
  }
  EXPECT_EQ(after, before) << "the earlier member changed, or a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptionTest, ::testing::ValuesIn(kCuts), RowName<Cut>);

}  // namespace
