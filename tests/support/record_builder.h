// The extractor's record of what it wrote in a folder, built as its documented layout says, for the
// cases that plant a folder as an earlier run left it, or a record damaged, cut or of another version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One entry: a name's key (as the system compares names: on Windows in capitals), and the bytes written
// there, or (planned) about to be.
struct RecordItem {
  std::string key;
  std::string bytes;
  bool planned;
};

std::string BuildRecord(const std::vector<RecordItem>& items, uint32_t version = 1);

// The record of every regular file below `folder` (its record aside), as if this program had written
// each: what an earlier run leaves once it wrote them all.
std::string RecordOfFolder(const std::string& folder, bool windowsKeys);
