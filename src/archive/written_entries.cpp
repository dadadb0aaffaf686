/*
 * Logs written members in parallel arrays, entry indexes beside offsets into one growing block of
 * key text, with a hash table over the keys. NoteWritten appends a key and then enters it in the
 * table, which WasWritten probes. SortByFileName orders positions and leaves the entries where
 * they are. A null entryIndexes marks a log that ran out of memory: further notes are dropped and
 * look-ups answer false.
 */
#include "written_entries.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "folder_paths.h"
#include "member_names.h"
#include "name_keys.h"
#include "order_list.h"
#include "platform_names.h"

namespace {

// Whether the keys have room for `needed` more bytes, made where they had not.
bool HasRoomForKey(WrittenEntries& written, size_t needed) {
  if (written.keysCapacity - written.keysFilled >= needed) return true;
  // With 100 bytes held, 90 filled and 150 needed, doubling gives 200 but 240 are required, so the
  // larger wins.
  size_t capacity = std::max(written.keysCapacity * 2, written.keysFilled + needed);
  // The result is kept aside because a failed realloc leaves the old block allocated, still to be
  // freed through written.keys.
  char* keys = static_cast<char*>(realloc(written.keys, capacity));
  if (keys == nullptr) return false;
  written.keys = keys;
  written.keysCapacity = capacity;
  return true;
}

// The slot of the table that holds `key`'s first position, or the free one where it would go.
uint32_t* ByKeySlot(const WrittenEntries& written, const char* key) {
  // The probe ends because the table has at least twice as many slots as entries, so a free one is
  // always met.
  for (size_t slot = KeyHash(key) & written.byKeyMask;; slot = (slot + 1) & written.byKeyMask) {
    uint32_t held = written.byKey[slot];
    if (held == 0 || strcmp(written.keys + written.keyStarts[held - 1], key) == 0) return &written.byKey[slot];
  }
}

const char* KeptKey(const void* names, uint32_t position, char*) {
  const WrittenEntries& written = *static_cast<const WrittenEntries*>(names);
  return written.keys + written.keyStarts[position];
}

// The positions sorted by their keys, folded or not.
bool SortPositions(const WrittenEntries& entries, bool folded, uint32_t* order) {
  for (uint32_t index = 0; index < entries.count; ++index) order[index] = index;
  return SortByNameKey({KeptKey, &entries}, folded, order, entries.count) == 0;
}

}  // namespace

WrittenEntries MakeWrittenEntries(uint32_t entryCount) {
  size_t slots = entryCount > 0 ? entryCount : 1;
  WrittenEntries written = {};
  written.keyStarts = static_cast<size_t*>(malloc(slots * sizeof(size_t)));
  written.entryIndexes = static_cast<uint32_t*>(malloc(slots * sizeof(uint32_t)));
  written.keys = static_cast<char*>(malloc(slots * kMemberKeySize));
  written.keysCapacity = slots * kMemberKeySize;
  // For 100 entries the size doubles from 16 to 256, the first power of two not below 200, and the
  // mask is 255.
  size_t tableSize = 16;
  while (tableSize < 2 * slots) tableSize *= 2;
  written.byKey = static_cast<uint32_t*>(calloc(tableSize, sizeof(uint32_t)));
  written.byKeyMask = tableSize - 1;
  if (written.keyStarts == nullptr || written.entryIndexes == nullptr || written.keys == nullptr ||
      written.byKey == nullptr) {
    ReleaseWrittenEntries(written);
  }
  return written;
}

void ReleaseWrittenEntries(WrittenEntries& written) {
  free(written.keyStarts);
  free(written.entryIndexes);
  free(written.keys);
  free(written.byKey);
  written = {};
}

void NoteWritten(WrittenEntries& written, uint32_t entryIndex, const char* fileName, const SystemName* systemName) {
  if (written.entryIndexes == nullptr) return;
  char key[kFileKeySize];
  size_t keyLength = FileNameKeyOf(fileName, systemName, key);
  if (!HasRoomForKey(written, keyLength + 1)) {
    ReleaseWrittenEntries(written);
    return;
  }
  memcpy(written.keys + written.keysFilled, key, keyLength + 1);
  // An offset, not a pointer, since realloc may move the keys. This array and entryIndexes never
  // grow, so at most the entryCount given to MakeWrittenEntries may be noted.
  written.keyStarts[written.count] = written.keysFilled;
  written.keysFilled += keyLength + 1;
  written.entryIndexes[written.count++] = entryIndex;
  uint32_t* first = ByKeySlot(written, key);
  // The count is already raised, so it equals this position plus one; a repeated key keeps its
  // first position.
  if (*first == 0) *first = written.count;
}

bool WasWritten(const WrittenEntries& written, const char* fileName) {
  if (written.entryIndexes == nullptr) return false;
  char key[kFileKeySize];
  FileNameKeyOf(fileName, nullptr, key);
  return *ByKeySlot(written, key) != 0;
}

uint32_t* SortByFileName(const WrittenEntries& entries, OutputFolder* folder) {
  uint32_t* order = static_cast<uint32_t*>(malloc((entries.count > 0 ? entries.count : 1) * sizeof(uint32_t)));
  bool sorted = order != nullptr && SortPositions(entries, true, order);
  if (sorted && AnyLetterCaseTwins({KeptKey, &entries}, order, entries.count) &&
      !FoldsLetterCase(folder, kOrderListName)) {
    // SortPositions refills the order from 0, so nothing of the folded pass carries over.
    sorted = SortPositions(entries, false, order);
  }
  if (!sorted) {
    free(order);
    return nullptr;
  }
  return order;
}
