#include "written_record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "format.h"
#include "name_keys.h"

namespace {

const char kRecordMagic[8] = {'O', 'n', 'e', 'W', 'r', 'o', 't', 'e'};
const uint64_t kRecordHeaderSize = 16;
const uint64_t kEntryFixedSize = 1 + 2 + 8 + 16;
const uint64_t kCheckSize = 16;
// Each member's file and the list, once as written and once as planned, and as many of names this
// archive no longer holds: the record never needs more.
const uint64_t kEntriesPerName = 4;

uint64_t ReadUint64(const char* bytes) {
  return ReadUint32LittleEndian(bytes) | static_cast<uint64_t>(ReadUint32LittleEndian(bytes + 4)) << 32;
}
void WriteUint64(uint64_t value, char* bytes) {
  WriteUint32LittleEndian(static_cast<uint32_t>(value), bytes);
  WriteUint32LittleEndian(static_cast<uint32_t>(value >> 32), bytes + 4);
}
uint16_t ReadUint16(const char* bytes) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8);
}

bool HasRoom(WrittenRecord& record, size_t keyBytes) {
  if (record.count == record.capacity) {
    uint32_t capacity = record.capacity > 0 ? record.capacity * 2 : 64;
    RecordEntry* entries = static_cast<RecordEntry*>(realloc(record.entries, capacity * sizeof(RecordEntry)));
    if (entries == nullptr) return false;
    record.entries = entries;
    KnownBytes* bytes = static_cast<KnownBytes*>(realloc(record.bytes, capacity * sizeof(KnownBytes)));
    if (bytes == nullptr) return false;
    record.bytes = bytes;
    record.capacity = capacity;
  }
  if (record.textCapacity - record.textFilled >= keyBytes) return true;
  // The keys move with the text: each entry's key is kept as its place in the text until the record is sorted.
  size_t capacity = std::max(record.textCapacity * 2, record.textFilled + keyBytes + 4096);
  char* text = static_cast<char*>(realloc(record.text, capacity));
  if (text == nullptr) return false;
  for (uint32_t index = 0; index < record.count; ++index) {
    record.entries[index].key = text + (record.entries[index].key - record.text);
  }
  record.text = text;
  record.textCapacity = capacity;
  return true;
}

bool ByKey(const RecordEntry& left, const RecordEntry& right) {
  if (left.keyHash != right.keyHash) return left.keyHash < right.keyHash;
  return strcmp(left.key, right.key) < 0;
}

// Reads the entries after the header; fails at the first that does not lie whole before the check value.
bool ReadEntries(const char* bytes, uint64_t bodyEnd, uint32_t count, WrittenRecord& record) {
  uint64_t position = kRecordHeaderSize;
  char key[kFileKeySize];
  for (uint32_t index = 0; index < count; ++index) {
    if (bodyEnd - position < kEntryFixedSize) return false;
    const char* entry = bytes + position;
    uint8_t mark = static_cast<uint8_t>(entry[0]);
    uint16_t keyLength = ReadUint16(entry + 1);
    position += kEntryFixedSize;
    if (mark > kMarkPlanned || keyLength == 0 || keyLength >= kFileKeySize || bodyEnd - position < keyLength) {
      return false;
    }
    memcpy(key, bytes + position, keyLength);
    key[keyLength] = 0;
    if (strlen(key) != keyLength) return false;  // a key holds no 0
    position += keyLength;
    KnownBytes known = {ReadUint64(entry + 3), {ReadUint64(entry + 11), ReadUint64(entry + 19)}};
    if (AddRecordEntry(record, key, static_cast<RecordMark>(mark), known) != 0) return false;
  }
  return position == bodyEnd;
}

// The table from each key hash to its first entry, where there is room: a look-up then costs no search.
void IndexByHash(WrittenRecord& record) {
  record.plannedCount = 0;
  size_t tableSize = 16;
  while (tableSize < 2 * static_cast<size_t>(record.count)) tableSize *= 2;
  record.byHash = static_cast<uint32_t*>(calloc(tableSize, sizeof(uint32_t)));
  record.byHashMask = tableSize - 1;
  for (uint32_t index = 0; index < record.count; ++index) {
    if (record.entries[index].mark == kMarkPlanned) ++record.plannedCount;
    bool firstOfHash = index == 0 || record.entries[index - 1].keyHash != record.entries[index].keyHash;
    if (record.byHash == nullptr || !firstOfHash) continue;
    size_t slot = record.entries[index].keyHash & record.byHashMask;
    while (record.byHash[slot] != 0) slot = (slot + 1) & record.byHashMask;
    record.byHash[slot] = index + 1;
  }
}

// Where the entries of `hash` begin in the sorted record, by the table: `count` where none has it.
uint32_t FirstOfHash(const WrittenRecord& record, uint64_t hash) {
  for (size_t slot = hash & record.byHashMask;; slot = (slot + 1) & record.byHashMask) {
    uint32_t held = record.byHash[slot];
    if (held == 0) return record.count;
    if (record.entries[held - 1].keyHash == hash) return held - 1;
  }
}

}  // namespace

uint32_t MostRecordEntries(uint32_t listedEntries) {
  return static_cast<uint32_t>(std::min<uint64_t>(kEntriesPerName * (uint64_t{listedEntries} + 1), UINT32_MAX));
}

uint64_t LargestRecordSize(uint32_t listedEntries) {
  return kRecordHeaderSize + MostRecordEntries(listedEntries) * (kEntryFixedSize + kFileKeySize) + kCheckSize;
}

RecordRead ParseRecord(const char* bytes, uint64_t size, uint32_t listedEntries, WrittenRecord& record) {
  record = {};
  if (size < kRecordHeaderSize + kCheckSize || memcmp(bytes, kRecordMagic, sizeof kRecordMagic) != 0) {
    return kRecordDamaged;
  }
  uint64_t bodyEnd = size - kCheckSize;
  ContentHash check = {ReadUint64(bytes + bodyEnd), ReadUint64(bytes + bodyEnd + 8)};
  if (!SameHash(HashOfBytes(bytes, bodyEnd), check)) return kRecordDamaged;
  if (ReadUint32LittleEndian(bytes + 8) != kRecordVersion) return kRecordOtherVersion;
  uint32_t count = ReadUint32LittleEndian(bytes + 12);
  if (count > MostRecordEntries(listedEntries) || !ReadEntries(bytes, bodyEnd, count, record)) {
    ReleaseRecord(record);
    return kRecordDamaged;
  }
  SortRecord(record);
  return kRecordSound;
}

void ReleaseRecord(WrittenRecord& record) {
  free(record.entries);
  free(record.bytes);
  free(record.text);
  free(record.byHash);
  record = {};
}

int AddRecordEntry(WrittenRecord& record, const char* key, RecordMark mark, const KnownBytes& bytes) {
  return CopyRecordEntry(record, {key, KeyHash(key), mark}, bytes);
}

int CopyRecordEntry(WrittenRecord& record, const RecordEntry& entry, const KnownBytes& bytes) {
  const char* key = entry.key;
  size_t keyBytes = strlen(key) + 1;
  if (!HasRoom(record, keyBytes)) return 1;
  memcpy(record.text + record.textFilled, key, keyBytes);
  free(record.byHash);  // the table is of the sorted record only
  record.byHash = nullptr;
  record.entries[record.count] = {record.text + record.textFilled, entry.keyHash, entry.mark};
  record.bytes[record.count++] = bytes;
  record.textFilled += keyBytes;
  return 0;
}

void SortRecord(WrittenRecord& record) {
  // A record read back is sorted already, as it was laid out so: then it is only indexed.
  if (std::is_sorted(record.entries, record.entries + record.count, ByKey)) {
    IndexByHash(record);
    return;
  }
  // The bytes go with their entries: sorted as pairs of positions, then laid out again.
  uint32_t* order = static_cast<uint32_t*>(malloc((record.count > 0 ? record.count : 1) * sizeof(uint32_t)));
  RecordEntry* entries = static_cast<RecordEntry*>(malloc((record.count > 0 ? record.count : 1) * sizeof(RecordEntry)));
  KnownBytes* bytes = static_cast<KnownBytes*>(malloc((record.count > 0 ? record.count : 1) * sizeof(KnownBytes)));
  if (order == nullptr || entries == nullptr || bytes == nullptr) {
    // No room to sort: an empty record knows no file, which keeps every file that differs.
    free(order);
    free(entries);
    free(bytes);
    ReleaseRecord(record);
    return;
  }
  for (uint32_t index = 0; index < record.count; ++index) order[index] = index;
  std::sort(order, order + record.count,
            [&record](uint32_t left, uint32_t right) { return ByKey(record.entries[left], record.entries[right]); });
  for (uint32_t index = 0; index < record.count; ++index) {
    entries[index] = record.entries[order[index]];
    bytes[index] = record.bytes[order[index]];
  }
  free(order);
  free(record.entries);
  free(record.bytes);
  record.entries = entries;
  record.bytes = bytes;
  record.capacity = record.count > 0 ? record.count : 1;
  IndexByHash(record);
}

uint32_t FindRecordKey(const WrittenRecord& record, const char* key, uint32_t* count) {
  RecordEntry sought = {key, KeyHash(key), kMarkWritten};
  const RecordEntry* begin = record.entries;
  if (record.byHash != nullptr) {
    // The table finds the first entry of the key's hash; keys that share a hash (names made to) are then
    // searched among those entries, in the order they are sorted in, so that none costs a walk.
    uint32_t first = FirstOfHash(record, sought.keyHash);
    if (first == record.count) {
      *count = 0;
      return first;
    }
    begin = record.entries + first;
    if (strcmp(begin->key, key) == 0) {  // the usual case: the first of the hash is the key
      uint32_t last = first + 1;
      while (last < record.count && record.entries[last].keyHash == sought.keyHash &&
             strcmp(record.entries[last].key, key) == 0) {
        ++last;
      }
      *count = last - first;
      return first;
    }
  }
  const RecordEntry* end = record.entries + record.count;
  const RecordEntry* first = std::lower_bound(begin, end, sought, ByKey);
  const RecordEntry* last = std::upper_bound(first, end, sought, ByKey);
  *count = static_cast<uint32_t>(last - first);
  return static_cast<uint32_t>(first - record.entries);
}

bool RecordHolds(const WrittenRecord& record, const char* key, RecordMark mark, const KnownBytes& bytes) {
  if (mark == kMarkPlanned && record.plannedCount == 0 && record.byHash != nullptr) return false;
  uint32_t count = 0;
  uint32_t first = FindRecordKey(record, key, &count);
  for (uint32_t index = first; index < first + count; ++index) {
    const KnownBytes& held = record.bytes[index];
    if (record.entries[index].mark == mark && held.size == bytes.size && SameHash(held.hash, bytes.hash)) return true;
  }
  return false;
}

char* LayOutRecord(const WrittenRecord& record, uint64_t* size) {
  uint64_t total = kRecordHeaderSize + kCheckSize;
  for (uint32_t index = 0; index < record.count; ++index) total += kEntryFixedSize + strlen(record.entries[index].key);
  char* bytes = static_cast<char*>(malloc(static_cast<size_t>(total)));
  if (bytes == nullptr) return nullptr;
  memcpy(bytes, kRecordMagic, sizeof kRecordMagic);
  WriteUint32LittleEndian(kRecordVersion, bytes + 8);
  WriteUint32LittleEndian(record.count, bytes + 12);
  uint64_t position = kRecordHeaderSize;
  for (uint32_t index = 0; index < record.count; ++index) {
    size_t keyLength = strlen(record.entries[index].key);
    char* entry = bytes + position;
    entry[0] = static_cast<char>(record.entries[index].mark);
    entry[1] = static_cast<char>(keyLength & 0xff);
    entry[2] = static_cast<char>(keyLength >> 8);
    WriteUint64(record.bytes[index].size, entry + 3);
    WriteUint64(record.bytes[index].hash.low, entry + 11);
    WriteUint64(record.bytes[index].hash.high, entry + 19);
    memcpy(entry + kEntryFixedSize, record.entries[index].key, keyLength);
    position += kEntryFixedSize + keyLength;
  }
  ContentHash check = HashOfBytes(bytes, position);
  WriteUint64(check.low, bytes + position);
  WriteUint64(check.high, bytes + position + 8);
  *size = total;
  return bytes;
}
