// Whole files and whole folder trees, for tests that check what a run left on disk.
#pragma once

#include <map>
#include <ostream>
#include <string>

// A folder tree as SnapshotTree gives it.
struct Tree_t : std::map<std::string, std::string> {
  using std::map<std::string, std::string>::map;
};

// How a failed comparison shows a tree: each value cut to its first bytes and its size, so that a tree of
// large files fails in a few lines, not in megabytes of their bytes.
void PrintTo(const Tree_t& tree, std::ostream* out);

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& contents);

// The hidden record the extractor keeps in each output folder of what it wrote there.
const char kExtractorRecordName[] = ".one_extract-record";

// Every file, folder and symbolic link below `root`, by relative path (but the extractor's record, where
// it is a regular file): "file:" and the contents,
// "folder", "fifo", "special" (another kind of node), or "link:" and the target; files too large to hold say only their
// size. Links are not followed. The folder `skippedFolder` (a path below `root`, as given), if any, is left out with
// all it holds.
Tree_t SnapshotTree(const std::string& root, const std::string& skippedFolder = "");
