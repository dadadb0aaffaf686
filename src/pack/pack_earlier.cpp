#include "pack_earlier.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "member_names.h"
#include "platform_files.h"
#include "platform_names.h"

namespace {

MemberName EntryName(const char* table, uint32_t entryIndex) {
  return NameInField(table + static_cast<size_t>(entryIndex) * kEntrySize + kNameOffset);
}

enum TableRead {
  kTableRead,
  kTableNone,      // too short for its header, no magic, or too short for the table the header states
  kTableUnread,    // a read gave less than the file's size says it holds
  kTableNoMemory,  // the table could not be had in memory
};

// The header and the whole table of an archive of `fileSize` bytes, read from the stream's start, where
// it stands; the table goes into a block of its own, `*table` (malloc'ed, also where the read fails).
TableRead ReadHeaderAndTable(FILE* file, uint64_t fileSize, char* header, char** table) {
  uint64_t tableBytes = 0;
  if (fread(header, 1, kHeaderSize, file) != kHeaderSize) return fileSize < kHeaderSize ? kTableNone : kTableUnread;
  if (TableBytes(header, fileSize, &tableBytes) != 0) return kTableNone;
  *table = static_cast<char*>(malloc(tableBytes > 0 ? static_cast<size_t>(tableBytes) : 1));
  if (*table == nullptr) return kTableNoMemory;
  return fread(*table, 1, static_cast<size_t>(tableBytes), file) == tableBytes ? kTableRead : kTableUnread;
}

// The header and the whole table, checked as the extractor would find them: every entry's data inside.
EarlierRead ReadTable(EarlierArchive& earlier) {
  char header[kHeaderSize];
  if (SeekArchiveFile(earlier.file, 0) != 0)
    return earlier.fileSize < kHeaderSize ? kEarlierDamaged : kEarlierUnreadable;
  TableRead read = ReadHeaderAndTable(earlier.file, earlier.fileSize, header, &earlier.table);
  if (read != kTableRead) return read == kTableNone ? kEarlierDamaged : kEarlierUnreadable;
  earlier.entryCount = ReadUint32LittleEndian(header + kEntryCountOffset);
  size_t slots = earlier.entryCount > 0 ? earlier.entryCount : 1;
  earlier.byName = static_cast<uint32_t*>(malloc(slots * sizeof(uint32_t)));
  earlier.keys = static_cast<char*>(malloc(slots * kNameKeySize));
  if (earlier.byName == nullptr || earlier.keys == nullptr) return kEarlierUnreadable;
  return IsWholeArchive(header, earlier.table, earlier.fileSize) ? kEarlierRead : kEarlierDamaged;
}

}  // namespace

void SortEarlierByName(EarlierArchive& earlier, bool foldsCase) {
  for (uint32_t index = 0; index < earlier.entryCount; ++index) {
    earlier.byName[index] = index;
    NameKeyOf(EntryName(earlier.table, index), earlier.keys + static_cast<size_t>(index) * kNameKeySize, foldsCase);
  }
  const char* keys = earlier.keys;
  std::sort(earlier.byName, earlier.byName + earlier.entryCount, [keys](uint32_t left, uint32_t right) {
    int compared =
        strcmp(keys + static_cast<size_t>(left) * kNameKeySize, keys + static_cast<size_t>(right) * kNameKeySize);
    return compared != 0 ? compared < 0 : left < right;
  });
}

void NameKeyOf(const MemberName& name, char* key, bool foldsCase) {
  char fileName[kNameKeySize];
  if (MemberNameToFileName(name.name, name.nameLength, fileName, sizeof fileName, nullptr) != 0) {
    memcpy(key, name.name, name.nameLength);
    key[name.nameLength] = 0;
    return;
  }
  size_t keyLength = FileNameKey(fileName, strlen(fileName), UsesWindowsNames(), key);
  keyLength = SpellAsTheSystemCompares(key, keyLength, kNameKeySize);
  if (foldsCase) FoldLetterCase(key, keyLength);
}

bool HoldsWholeArchive(FILE* file, uint64_t fileSize) {
  char header[kHeaderSize];
  char* table = nullptr;
  TableRead read = ReadHeaderAndTable(file, fileSize, header, &table);
  bool whole = read == kTableNoMemory || (read == kTableRead && IsWholeArchive(header, table, fileSize));
  free(table);
  return whole;
}

EarlierRead OpenEarlierArchive(const char* archivePath, EarlierArchive& earlier) {
  earlier = {};
  errno = 0;
  earlier.file = OpenArchiveFile(archivePath, nullptr);
  if (earlier.file == nullptr) return errno == ENOENT ? kEarlierMissing : kEarlierUnreadable;
  int64_t fileSize = 0;
  if (TellFileSize(earlier.file, &fileSize) != 0) return kEarlierUnreadable;
  earlier.fileSize = static_cast<uint64_t>(fileSize);
  return ReadTable(earlier);
}

void CloseEarlierArchive(EarlierArchive& earlier) {
  if (earlier.file != nullptr) fclose(earlier.file);
  free(earlier.table);
  free(earlier.keys);
  free(earlier.byName);
  earlier = {};
}

bool FindEarlierEntry(const EarlierArchive& earlier, const char* key, size_t occurrence, uint64_t* dataOffset,
                      uint64_t* dataSize) {
  const char* keys = earlier.keys;
  auto keyOf = [keys](uint32_t entry) { return keys + static_cast<size_t>(entry) * kNameKeySize; };
  const uint32_t* first =
      std::lower_bound(earlier.byName, earlier.byName + earlier.entryCount, key,
                       [&keyOf](uint32_t entry, const char* sought) { return strcmp(keyOf(entry), sought) < 0; });
  size_t position = static_cast<size_t>(first - earlier.byName) + occurrence;
  if (position >= earlier.entryCount || strcmp(keyOf(earlier.byName[position]), key) != 0) return false;
  const char* entry = earlier.table + static_cast<size_t>(earlier.byName[position]) * kEntrySize;
  *dataOffset = ReadUint32LittleEndian(entry + kDataOffsetOffset);
  *dataSize = ReadUint32LittleEndian(entry + kDataSizeOffset);
  return true;
}

int ReadEarlierBytes(EarlierArchive& earlier, uint64_t dataOffset, char* bytes, size_t byteCount) {
  return ReadArchiveAt(earlier.file, dataOffset, bytes, byteCount);
}
