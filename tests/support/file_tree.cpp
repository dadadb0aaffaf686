#include "file_tree.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
// 64 MiB. A larger file is recorded by its size alone, so two such files of equal size compare as
// equal.
const uintmax_t kLargestSnapshotFile = 64u << 20;
const size_t kShownValueBytes = 80;

// A string in quotes, each byte that is not printable ASCII as \xNN; past `limit` bytes, only its size
// and hash.
void PrintQuoted(const std::string& text, size_t limit, std::ostream* out) {
  static const char kHex[] = "0123456789ABCDEF";
  *out << '"';
  for (size_t index = 0; index < text.size() && index < limit; ++index) {
    // Where char is signed, a byte such as 0xE9 would be negative, and the shift below would index
    // outside kHex.
    unsigned char byte = static_cast<unsigned char>(text[index]);
    if (byte == '"' || byte == '\\') {
      *out << '\\' << static_cast<char>(byte);
    } else if (byte >= 0x20 && byte < 0x7F) {
      *out << static_cast<char>(byte);
    } else {
      *out << "\\x" << kHex[byte >> 4] << kHex[byte & 15];
    }
  }
  *out << '"';
  if (text.size() <= limit) return;
  uint32_t hash = 2166136261u;  // FNV-1a, so that values alike in their first bytes still show apart
  for (char byte : text) hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
  *out << "... (" << text.size() << " bytes, hash " << std::hex << hash << std::dec << ")";
}
}  // namespace

void PrintTo(const Tree_t& tree, std::ostream* out) {
  *out << "{";
  for (const auto& [path, value] : tree) {
    *out << "\n  ";
    // The path's own size as the limit means that it is never cut.
    PrintQuoted(path, path.size(), out);
    *out << ": ";
    PrintQuoted(value, kShownValueBytes, out);
  }
  *out << (tree.empty() ? "}" : "\n}");
}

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
    } else if (entry.path().filename() == kExtractorRecordName) {
      continue;  // the extractor's own bookkeeping, which the cases that need it look at themselves
    } else if (entry.file_size() > kLargestSnapshotFile) {
      tree[relative] = "large file of " + std::to_string(entry.file_size()) + " bytes";
    } else {
      tree[relative] = "file:" + ReadWholeFile(entry.path().string());
    }
  }
  return tree;
}
