// The record the extractor keeps in an output folder of the bytes it wrote there: for the order list and
// each member's file, the key of its name and the size and hash of what this program last wrote at it;
// while a run writes, also what it is about to write ("planned"), so that a cut run's files are known as
// its own. Read, looked up and laid out here, with no system call.
//
// Its bytes, little-endian: "OneWrote", a version (4 bytes, 1), the entry count (4); then each entry: its
// mark (1 byte: 0 written, 1 planned), its key's length (2), its size (8), its hash (16: the low half,
// then the high), its key's bytes; then a check value, the hash of every byte before it (16).
#pragma once

#include <cstddef>
#include <cstdint>

#include "content_hash.h"
#include "order_list.h"  // the record's name

const uint32_t kRecordVersion = 1;

enum RecordMark : uint8_t { kMarkWritten = 0, kMarkPlanned = 1 };

struct RecordEntry {
  const char* key;   // closed by a 0
  uint64_t keyHash;  // KeyHash of it: the order compares hashes first, and keys only where they meet
  RecordMark mark;
};

// The entries sorted by key (by its hash first), each entry's bytes at the same place in `bytes`, so
// that one key's lie together. The keys point into `text`, which the record owns.
struct WrittenRecord {
  RecordEntry* entries;
  KnownBytes* bytes;
  uint32_t count;
  uint32_t capacity;
  char* text;
  size_t textFilled;
  size_t textCapacity;
  uint32_t plannedCount;  // of the sorted record: how many entries are marked planned
  uint32_t* byHash;       // of the sorted record: each key hash's first entry, plus one (0: free); may be null
  size_t byHashMask;      // the table's size, a power of two at least twice the entries', less one
};

enum RecordRead { kRecordSound, kRecordDamaged, kRecordOtherVersion };

// The most entries a record kept for an archive of `listedEntries` entries holds, and the most bytes it
// takes: a record that says or takes more is no record of ours.
uint32_t MostRecordEntries(uint32_t listedEntries);
uint64_t LargestRecordSize(uint32_t listedEntries);

// Reads a record's bytes into `record`, sorted; where they are no sound record of this version (or
// there is no memory for it), `record` is left empty.
RecordRead ParseRecord(const char* bytes, uint64_t size, uint32_t listedEntries, WrittenRecord& record);
void ReleaseRecord(WrittenRecord& record);

// Adds an entry (its key copied); fails where there is no room.
int AddRecordEntry(WrittenRecord& record, const char* key, RecordMark mark, const KnownBytes& bytes);
// The same, of an entry of another record, whose key's hash is known.
int CopyRecordEntry(WrittenRecord& record, const RecordEntry& entry, const KnownBytes& bytes);
// Sorts the entries by key, after entries were added.
void SortRecord(WrittenRecord& record);
// In a sorted record, where `key`'s entries begin, and how many there are.
uint32_t FindRecordKey(const WrittenRecord& record, const char* key, uint32_t* count);
// Whether a sorted record holds an entry of `key` with `mark` and these bytes.
bool RecordHolds(const WrittenRecord& record, const char* key, RecordMark mark, const KnownBytes& bytes);

// The record's bytes laid out, into a block of the caller's to free; null where there is no memory.
char* LayOutRecord(const WrittenRecord& record, uint64_t* size);
