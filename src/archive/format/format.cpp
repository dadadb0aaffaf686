/*
 * Reads and writes the archive's byte layout. For an image in memory, ReadEntryCount and
 * CountListedEntries give the range of indexes that ReadEntry can read, so an archive that was cut
 * short still yields the entries it holds. TableBytes and IsWholeArchive are stricter: they judge
 * a file by its header, table and size, and one entry pointing past the end refuses it all.
 */
#include "format.h"

#include <cstring>

uint32_t ReadUint32LittleEndian(const char* bytes) {
  // A plain char may be signed, and a byte of 0x80 or more would then spread its sign over the
  // higher bytes.
  const unsigned char* unsignedBytes = reinterpret_cast<const unsigned char*>(bytes);
  return static_cast<uint32_t>(unsignedBytes[0]) | static_cast<uint32_t>(unsignedBytes[1]) << 8 |
         static_cast<uint32_t>(unsignedBytes[2]) << 16 | static_cast<uint32_t>(unsignedBytes[3]) << 24;
}

void WriteUint32LittleEndian(uint32_t value, char* bytes) {
  for (unsigned index = 0; index < 4; ++index) bytes[index] = static_cast<char>(value >> (8 * index) & 0xFF);
}

int ReadEntryCount(const char* image, int32_t imageSize, uint32_t* entryCount) {
  if (imageSize < static_cast<int32_t>(kHeaderSize)) return 1;
  *entryCount = ReadUint32LittleEndian(image + kEntryCountOffset);
  return 0;
}

uint32_t CountListedEntries(int32_t imageSize, uint32_t entryCount) {
  int64_t tableBytes = static_cast<int64_t>(imageSize) - kHeaderSize;
  // Without this, 10 table bytes would give (10 - 56) / 64 + 1 = 1 entry, as the division rounds
  // toward zero.
  if (tableBytes < static_cast<int64_t>(kNameFieldSize)) return 0;
  // The last entry may stop after its name field; every earlier one is whole.
  int64_t entriesInImage = (tableBytes - kNameFieldSize) / kEntrySize + 1;
  // An image of 128 bytes has 120 after its header, so (120 - 56) / 64 + 1 = 2 entries at most,
  // whatever count is stated.
  return entriesInImage < entryCount ? static_cast<uint32_t>(entriesInImage) : entryCount;
}

MemberName NameInField(const char* field) {
  const void* nameEnd = memchr(field, 0, kNameFieldSize);
  return {field, nameEnd != nullptr ? static_cast<size_t>(static_cast<const char*>(nameEnd) - field) : kNameFieldSize};
}

int ReadEntry(const char* image, int32_t imageSize, uint32_t entryIndex, ArchiveEntry* entry) {
  int64_t entryStart = kHeaderSize + static_cast<int64_t>(kEntrySize) * entryIndex;
  if (entryStart + kNameOffset + kNameFieldSize > imageSize) return 1;
  MemberName name = NameInField(image + entryStart + kNameOffset);
  ArchiveEntry read = {};
  read.name = name.name;
  read.nameLength = name.nameLength;
  // An entry cut off after its name keeps offset and size 0 and dataInImage false.
  if (entryStart + kEntrySize <= imageSize) {
    read.dataOffset = ReadUint32LittleEndian(image + entryStart + kDataOffsetOffset);
    read.dataSize = ReadUint32LittleEndian(image + entryStart + kDataSizeOffset);
    // In 32 bits an offset of 0xFFFFFFFF and a size of 2 would wrap to 1 and pass.
    read.dataInImage = static_cast<uint64_t>(read.dataOffset) + read.dataSize <= static_cast<uint64_t>(imageSize);
  }
  *entry = read;
  return 0;
}

int TableBytes(const char* header, uint64_t fileSize, uint64_t* tableBytes) {
  if (fileSize < kHeaderSize || memcmp(header, kArchiveMagic, sizeof kArchiveMagic) != 0) return 1;
  *tableBytes = static_cast<uint64_t>(kEntrySize) * ReadUint32LittleEndian(header + kEntryCountOffset);
  // The file has at least 8 bytes here, so the subtraction cannot wrap.
  return *tableBytes > fileSize - kHeaderSize;
}

bool IsWholeArchive(const char* header, const char* table, uint64_t fileSize) {
  uint64_t tableBytes = 0;
  if (TableBytes(header, fileSize, &tableBytes) != 0) return false;
  for (uint64_t entryStart = 0; entryStart < tableBytes; entryStart += kEntrySize) {
    uint64_t dataOffset = ReadUint32LittleEndian(table + entryStart + kDataOffsetOffset);
    uint64_t dataSize = ReadUint32LittleEndian(table + entryStart + kDataSizeOffset);
    if (dataOffset + dataSize > fileSize) return false;
  }
  return true;
}

void LayOutHeader(uint32_t entryCount, char* header) {
  memcpy(header, kArchiveMagic, sizeof kArchiveMagic);
  WriteUint32LittleEndian(entryCount, header + kEntryCountOffset);
}

void LayOutEntry(const char* name, size_t nameLength, uint32_t dataOffset, uint32_t dataSize, char* entry) {
  // Zeros go in first, so a shorter name is padded and a name of 56 bytes has no 0 after it.
  memset(entry + kNameOffset, 0, kNameFieldSize);
  memcpy(entry + kNameOffset, name, nameLength);
  WriteUint32LittleEndian(dataOffset, entry + kDataOffsetOffset);
  WriteUint32LittleEndian(dataSize, entry + kDataSizeOffset);
}
