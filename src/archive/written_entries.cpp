#include "written_entries.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "folder_paths.h"
#include "member_names.h"
#include "order_list.h"
#include "platform_names.h"

namespace {

// What most keys need: a member name's bytes, each read as up to three bytes of UTF-8.
const size_t kUsualKeySize = kUtf8BytesPerNameByte * kNameFieldSize + 1;
// What any key may need: a file name's, spelled as the system compares names.
const size_t kLongestKeySize = kUtf8BytesPerNameByte * kPathBufferSize;

// Whether the keys have room for `needed` more bytes, made where they had not.
bool HasRoomForKey(WrittenEntries& written, size_t needed) {
  if (written.keysCapacity - written.keysFilled >= needed) return true;
  size_t capacity = std::max(written.keysCapacity * 2, written.keysFilled + needed);
  char* keys = static_cast<char*>(realloc(written.keys, capacity));
  if (keys == nullptr) return false;
  written.keys = keys;
  written.keysCapacity = capacity;
  return true;
}

// The key of `fileName`, into `key` (kLongestKeySize bytes); yields its length. Where the name's own form
// for the system was made, the key is spelled from it, and the name is not converted again.
size_t KeyOf(const char* fileName, const SystemName* systemName, char* key) {
  char spelled[kLongestKeySize];
  size_t spelledLength = 0;
  bool windowsNames = UsesWindowsNames();
  if (systemName != nullptr && SpellSystemNameAsCompared(*systemName, spelled, sizeof spelled, &spelledLength) == 0) {
    return FileNameKey(spelled, spelledLength, windowsNames, key);
  }
  size_t keyLength = FileNameKey(fileName, strlen(fileName), windowsNames, key);
  return SpellAsTheSystemCompares(key, keyLength, kLongestKeySize);
}

// The slot of the table that holds `key`'s first position, or the free one where it would go.
uint32_t* ByKeySlot(const WrittenEntries& written, const char* key) {
  for (size_t slot = KeyHash(key) & written.byKeyMask;; slot = (slot + 1) & written.byKeyMask) {
    uint32_t held = written.byKey[slot];
    if (held == 0 || strcmp(written.keys + written.keyStarts[held - 1], key) == 0) return &written.byKey[slot];
  }
}

// Compares two keys, with letter case folded first where `folded`, as volumes that fold it take names
// (the keys themselves stay as they are, for the plain comparison).
int CompareKeys(const char* left, const char* right, bool folded) {
  if (!folded) return strcmp(left, right);
  char foldedLeft[kLongestKeySize];
  char foldedRight[kLongestKeySize];
  size_t leftLength = strlen(left);
  size_t rightLength = strlen(right);
  memcpy(foldedLeft, left, leftLength + 1);
  memcpy(foldedRight, right, rightLength + 1);
  FoldLetterCase(foldedLeft, leftLength);
  FoldLetterCase(foldedRight, rightLength);
  return strcmp(foldedLeft, foldedRight);
}

// Sorts the positions by key, and marks where two neighbours name one file: the top bit of the earlier.
void SortAndMark(const WrittenEntries& entries, bool folded, uint32_t* order) {
  const char* keys = entries.keys;
  const size_t* keyStarts = entries.keyStarts;
  for (uint32_t index = 0; index < entries.count; ++index) order[index] = index;
  std::sort(order, order + entries.count, [keys, keyStarts, folded](uint32_t left, uint32_t right) {
    int compared = CompareKeys(keys + keyStarts[left], keys + keyStarts[right], folded);
    return compared != 0 ? compared < 0 : left < right;
  });
  for (uint32_t position = 0; position + 1 < entries.count; ++position) {
    const char* key = keys + keyStarts[order[position]];
    if (CompareKeys(key, keys + keyStarts[order[position + 1]], folded) == 0) order[position] |= kSameFileAsNext;
  }
}

// Whether two entries marked as one file by folded keys are spelled apart by letter case alone.
bool AnyCaseTwins(const WrittenEntries& entries, const uint32_t* order) {
  for (uint32_t position = 0; position + 1 < entries.count; ++position) {
    if ((order[position] & kSameFileAsNext) == 0) continue;
    const char* key = entries.keys + entries.keyStarts[order[position] & ~kSameFileAsNext];
    const char* next = entries.keys + entries.keyStarts[order[position + 1] & ~kSameFileAsNext];
    if (strcmp(key, next) != 0) return true;
  }
  return false;
}

}  // namespace

WrittenEntries MakeWrittenEntries(uint32_t entryCount) {
  size_t slots = entryCount > 0 ? entryCount : 1;
  WrittenEntries written = {};
  written.keyStarts = static_cast<size_t*>(malloc(slots * sizeof(size_t)));
  written.entryIndexes = static_cast<uint32_t*>(malloc(slots * sizeof(uint32_t)));
  written.keys = static_cast<char*>(malloc(slots * kUsualKeySize));
  written.keysCapacity = slots * kUsualKeySize;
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
  char key[kLongestKeySize];
  size_t keyLength = KeyOf(fileName, systemName, key);
  if (!HasRoomForKey(written, keyLength + 1)) {
    ReleaseWrittenEntries(written);
    return;
  }
  memcpy(written.keys + written.keysFilled, key, keyLength + 1);
  written.keyStarts[written.count] = written.keysFilled;
  written.keysFilled += keyLength + 1;
  written.entryIndexes[written.count++] = entryIndex;
  uint32_t* first = ByKeySlot(written, key);
  if (*first == 0) *first = written.count;
}

bool WasWritten(const WrittenEntries& written, const char* fileName) {
  if (written.entryIndexes == nullptr) return false;
  char key[kLongestKeySize];
  KeyOf(fileName, nullptr, key);
  return *ByKeySlot(written, key) != 0;
}

uint32_t* SortByFileName(const WrittenEntries& entries, OutputFolder* folder) {
  uint32_t* order = static_cast<uint32_t*>(malloc((entries.count > 0 ? entries.count : 1) * sizeof(uint32_t)));
  if (order == nullptr) return nullptr;
  SortAndMark(entries, true, order);
  if (AnyCaseTwins(entries, order) && !FoldsLetterCase(folder, kOrderListName)) SortAndMark(entries, false, order);
  return order;
}
