#include "sandbox_extraction.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

#include "archive.h"
#include "extract.h"
#include "file_tree.h"

namespace {

namespace fs = std::filesystem;

struct Sandbox {
  std::string root;           // holds the archive's output folder, a sentinel and a link out
  std::string outsideTarget;  // where that link points: outside the sandbox
  std::string archivePath;
  std::string folderPath;
  std::map<std::string, std::string> expected;
};

// Everything in the sandbox but the output folder, which the archive may fill as it likes, and
// everything where the sandbox's links point.
std::map<std::string, std::string> SnapshotOutside(const Sandbox& sandbox) {
  std::map<std::string, std::string> snapshot;
  for (const auto& item : SnapshotTree(sandbox.root, sandbox.folderPath))
    snapshot["sandbox/" + item.first] = item.second;
  for (const auto& item : SnapshotTree(sandbox.outsideTarget)) snapshot["outside/" + item.first] = item.second;
  return snapshot;
}

Sandbox gSandbox;

void RemoveSandbox() {
  std::error_code ignored;
  fs::remove_all(gSandbox.root, ignored);
  fs::remove_all(gSandbox.outsideTarget, ignored);
}

Sandbox& TheSandbox() {
  Sandbox& sandbox = gSandbox;
  if (!sandbox.root.empty()) return sandbox;
  char rootPattern[] = "/tmp/one-fuzz-sandbox-XXXXXX";
  char targetPattern[] = "/tmp/one-fuzz-outside-XXXXXX";
  if (mkdtemp(rootPattern) == nullptr || mkdtemp(targetPattern) == nullptr) abort();
  sandbox.root = rootPattern;
  sandbox.outsideTarget = targetPattern;
  sandbox.archivePath = sandbox.root + "/out.one";
  sandbox.folderPath = sandbox.root + "/out";
  std::ofstream(sandbox.root + "/sentinel.txt") << "sentinel";
  std::ofstream(sandbox.outsideTarget + "/target.txt") << "target";
  fs::create_symlink(sandbox.outsideTarget, sandbox.root + "/escape");
  fs::create_symlink(sandbox.outsideTarget + "/target.txt", sandbox.root + "/escape.txt");
  sandbox.expected = SnapshotOutside(sandbox);
  atexit(RemoveSandbox);
  return sandbox;
}

}  // namespace

void ExtractInSandbox(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) return;
  Sandbox& sandbox = TheSandbox();
  // A fresh output folder, but for what may stand in one: a link out of the sandbox, so that names
  // through it ("planted/x") are tried as well; a FIFO, which must never be opened (that would hang);
  // and a hard link to a file outside, which must never be written through.
  fs::remove_all(sandbox.folderPath);
  fs::create_directory(sandbox.folderPath);
  fs::create_symlink(sandbox.outsideTarget, sandbox.folderPath + "/planted");
  if (mkfifo((sandbox.folderPath + "/fifo").c_str(), 0600) != 0) abort();
  fs::create_hard_link(sandbox.outsideTarget + "/target.txt", sandbox.folderPath + "/hardlink");
  ArchiveImage image = {nullptr, 0, 0, static_cast<int64_t>(size)};
  if (AllocChar(image.block, image.size, static_cast<int32_t>(size)) != 0) abort();
  if (size > 0) memcpy(image.block, data, size);
  ExtractImage(sandbox.archivePath.c_str(), image);
  FreeChar(image.block, image.size);
  if (SnapshotOutside(sandbox) != sandbox.expected) {
    fprintf(stderr, "the archive changed something outside its output folder\n");
    abort();
  }
}
