/*
 * Serializes a record into a byte string: a fixed opening, version and entry count, then one entry
 * per item, then a hash. RecordOfFolder turns a folder's files into items and hands them to
 * BuildRecord.
 */
#include "record_builder.h"

#include <filesystem>

#include "file_tree.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

// The lowest byte goes first: 0x0102 in 2 bytes gives 02 01. Bytes past byteCount are dropped, so
// a key must stay shorter than 65536 bytes.
void AppendLittleEndian(std::string& bytes, uint64_t value, int byteCount) {
  for (int index = 0; index < byteCount; ++index) bytes += static_cast<char>((value >> (8 * index)) & 0xff);
}

void AppendHash(std::string& bytes, const std::string& of) {
  XXH128_hash_t hash = XXH3_128bits(of.data(), of.size());
  AppendLittleEndian(bytes, hash.low64, 8);
  AppendLittleEndian(bytes, hash.high64, 8);
}

}  // namespace

std::string BuildRecord(const std::vector<RecordItem>& items, uint32_t version) {
  std::string bytes = "OneWrote";
  AppendLittleEndian(bytes, version, 4);
  AppendLittleEndian(bytes, items.size(), 4);
  for (const RecordItem& item : items) {
    bytes += static_cast<char>(item.planned ? 1 : 0);
    AppendLittleEndian(bytes, item.key.size(), 2);
    AppendLittleEndian(bytes, item.bytes.size(), 8);
    AppendHash(bytes, item.bytes);
    bytes += item.key;
  }
  // The hash is computed before its first byte is appended, so it covers everything but itself.
  AppendHash(bytes, bytes);
  return bytes;
}

std::string RecordOfFolder(const std::string& folder, bool windowsKeys) {
  std::vector<RecordItem> items;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // is_regular_file follows links, so a link to a file has to be left out separately.
    if (!entry.is_regular_file() || entry.is_symlink() || entry.path().filename() == kExtractorRecordName) continue;
    std::string key = entry.path().lexically_relative(folder).generic_string();
    if (windowsKeys) {
      for (char& character : key) {
        if (character >= 'a' && character <= 'z') character = static_cast<char>(character - 'a' + 'A');
      }
    }
    items.push_back({key, ReadWholeFile(entry.path().string()), false});
  }
  return BuildRecord(items);
}
