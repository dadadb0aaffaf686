/*
 * Lays out an archive image in memory: BuildArchive works out the offsets, and BuildRawArchive
 * writes whatever it is given, unchecked, so tests can also build malformed archives.
 */
#include "archive_builder.h"

void AppendUint32(std::string& image, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) image.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::string BuildRawArchive(uint32_t entryCount, const std::vector<RawEntry>& entries, const std::string& data) {
  std::string image = "one.";
  AppendUint32(image, entryCount);
  for (const RawEntry& entry : entries) {
    // A name of 56 bytes or more fills the field and leaves no 0 byte.
    std::string field = entry.nameField.substr(0, 56);
    field.resize(56, '\0');
    image += field;
    AppendUint32(image, entry.dataOffset);
    AppendUint32(image, entry.dataSize);
  }
  return image + data;
}

std::string BuildArchive(const std::vector<MemberSpec>& members) {
  std::vector<RawEntry> entries;
  std::string data;
  // Offsets count from the image's start: two members put the data at 8 + 128 = 136.
  uint32_t dataOffset = static_cast<uint32_t>(8 + 64 * members.size());
  for (const MemberSpec& member : members) {
    entries.push_back(
        {member.name, dataOffset + static_cast<uint32_t>(data.size()), static_cast<uint32_t>(member.data.size())});
    data += member.data;
  }
  return BuildRawArchive(static_cast<uint32_t>(members.size()), entries, data);
}
