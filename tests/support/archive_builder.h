// Builds ".one" archive images for tests, the fuzz corpus and the demo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MemberSpec {
  std::string name;
  std::string data;
};

// One directory entry as it will stand in the table; `nameField` is padded with 0 bytes to 56.
struct RawEntry {
  std::string nameField;
  uint32_t dataOffset;
  uint32_t dataSize;
};

void AppendUint32(std::string& image, uint32_t value);

// A well-formed archive: the table in member order, then each member's data in the same order.
std::string BuildArchive(const std::vector<MemberSpec>& members);

// Any archive at all: `entryCount` need not match the entries given, and `data` follows the table.
std::string BuildRawArchive(uint32_t entryCount, const std::vector<RawEntry>& entries, const std::string& data);
