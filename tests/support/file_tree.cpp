#include "file_tree.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
const uintmax_t kLargestSnapshotFile = 64u << 20;
}  // namespace

std::string ReadWholeFile(const std::string& path) {
  std::ifstream input(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::string& contents) {
  std::ofstream output(path, std::ios::binary | std::ios::trunc);
  output.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

Tree_t SnapshotTree(const std::string& root, const std::string& skippedFolder) {
  namespace fs = std::filesystem;
  Tree_t tree;
  for (fs::recursive_directory_iterator walk(root), end; walk != end; ++walk) {
    const fs::directory_entry& entry = *walk;
    if (!skippedFolder.empty() && entry.path() == fs::path(skippedFolder)) {
      walk.disable_recursion_pending();
      continue;
    }
    std::string relative = entry.path().lexically_relative(root).generic_string();  // links unresolved
    if (entry.is_symlink()) {
      tree[relative] = "link:" + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      tree[relative] = "folder";
    } else if (entry.is_fifo()) {
      tree[relative] = "fifo";  // never opened: a read would wait for a writer
    } else if (!entry.is_regular_file()) {
      tree[relative] = "special";
    } else if (entry.file_size() > kLargestSnapshotFile) {
      tree[relative] = "large file of " + std::to_string(entry.file_size()) + " bytes";
    } else {
      tree[relative] = "file:" + ReadWholeFile(entry.path().string());
    }
  }
  return tree;
}
