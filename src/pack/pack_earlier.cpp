#include "pack_earlier.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform_files.h"

namespace {

MemberName EntryName(const char* table, uint32_t entryIndex) {
  const char* field = table + static_cast<size_t>(entryIndex) * kEntrySize + kNameOffset;
  const void* end = memchr(field, 0, kNameFieldSize);
  size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - field) : kNameFieldSize;
  return {field, length};
}

int CompareNames(const MemberName& left, const MemberName& right) {
  size_t shorter = left.nameLength < right.nameLength ? left.nameLength : right.nameLength;
  int compared = memcmp(left.name, right.name, shorter);
  if (compared != 0) return compared;
  return left.nameLength < right.nameLength ? -1 : left.nameLength > right.nameLength ? 1 : 0;
}

// The header and the whole table, checked as the extractor would find them: every entry's data inside.
EarlierRead ReadTable(EarlierArchive& earlier) {
  char header[kHeaderSize];
  uint64_t tableBytes = 0;
  if (SeekArchiveFile(earlier.file, 0) != 0 || fread(header, 1, sizeof header, earlier.file) != sizeof header) {
    return earlier.fileSize < kHeaderSize ? kEarlierDamaged : kEarlierUnreadable;
  }
  if (TableBytes(header, earlier.fileSize, &tableBytes) != 0) return kEarlierDamaged;
  earlier.entryCount = ReadUint32LittleEndian(header + kEntryCountOffset);
  earlier.table = static_cast<char*>(malloc(tableBytes > 0 ? static_cast<size_t>(tableBytes) : 1));
  earlier.byName = static_cast<uint32_t*>(malloc((earlier.entryCount > 0 ? earlier.entryCount : 1) * sizeof(uint32_t)));
  if (earlier.table == nullptr || earlier.byName == nullptr) return kEarlierUnreadable;
  if (fread(earlier.table, 1, static_cast<size_t>(tableBytes), earlier.file) != tableBytes) return kEarlierUnreadable;
  return IsWholeArchive(header, earlier.table, earlier.fileSize) ? kEarlierRead : kEarlierDamaged;
}

void SortByName(EarlierArchive& earlier) {
  for (uint32_t index = 0; index < earlier.entryCount; ++index) earlier.byName[index] = index;
  const char* table = earlier.table;
  std::sort(earlier.byName, earlier.byName + earlier.entryCount, [table](uint32_t left, uint32_t right) {
    int compared = CompareNames(EntryName(table, left), EntryName(table, right));
    return compared != 0 ? compared < 0 : left < right;
  });
}

}  // namespace

EarlierRead OpenEarlierArchive(const char* archivePath, EarlierArchive& earlier) {
  earlier = {};
  errno = 0;
  earlier.file = OpenArchiveFile(archivePath);
  if (earlier.file == nullptr) return errno == ENOENT ? kEarlierMissing : kEarlierUnreadable;
  int64_t fileSize = 0;
  if (TellFileSize(earlier.file, &fileSize) != 0) return kEarlierUnreadable;
  earlier.fileSize = static_cast<uint64_t>(fileSize);
  EarlierRead read = ReadTable(earlier);
  if (read == kEarlierRead) SortByName(earlier);
  return read;
}

void CloseEarlierArchive(EarlierArchive& earlier) {
  if (earlier.file != nullptr) fclose(earlier.file);
  free(earlier.table);
  free(earlier.byName);
  earlier = {};
}

bool FindEarlierEntry(const EarlierArchive& earlier, const MemberName& name, size_t occurrence, uint64_t* dataOffset,
                      uint64_t* dataSize) {
  const char* table = earlier.table;
  const uint32_t* first = std::lower_bound(
      earlier.byName, earlier.byName + earlier.entryCount, name,
      [table](uint32_t entry, const MemberName& sought) { return CompareNames(EntryName(table, entry), sought) < 0; });
  size_t position = static_cast<size_t>(first - earlier.byName) + occurrence;
  if (position >= earlier.entryCount || CompareNames(EntryName(table, earlier.byName[position]), name) != 0) {
    return false;
  }
  const char* entry = table + static_cast<size_t>(earlier.byName[position]) * kEntrySize;
  *dataOffset = ReadUint32LittleEndian(entry + kDataOffsetOffset);
  *dataSize = ReadUint32LittleEndian(entry + kDataSizeOffset);
  return true;
}

int ReadEarlierBytes(EarlierArchive& earlier, uint64_t dataOffset, char* bytes, size_t byteCount) {
  if (SeekArchiveFile(earlier.file, dataOffset) != 0) return 1;
  return fread(bytes, 1, byteCount, earlier.file) == byteCount ? 0 : 1;
}
