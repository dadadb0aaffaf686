/*
 * Turns planned entries into verdicts, a total size and table bytes, keeping no state between
 * calls. ArchiveSize must succeed before LayOutTable runs, since the latter narrows offsets and
 * sizes to 32 bits unchecked.
 */
#include "pack_plan.h"

#include "folder_paths.h"
#include "member_names.h"

PackedNameVerdict JudgePackedName(NameVerdict nameVerdict, size_t nameLength, size_t folderLength) {
  if (nameVerdict != kNameSafe) return kPackedNameRefused;
  if (!FitsPathBuffer(folderLength, nameLength)) return kPackedNamePathTooLong;
  return nameLength > kNameFieldSize ? kPackedNameTooLong : kPackedNameTaken;
}

int ArchiveSize(const PlannedEntry* entries, size_t entryCount, uint64_t* archiveSize) {
  const uint64_t kLargestArchive = INT32_MAX;
  // Bounding the count by division first keeps `size` within the limit, so the subtraction in the
  // loop cannot wrap below zero.
  if (entryCount > (kLargestArchive - kHeaderSize) / kEntrySize) return 1;
  uint64_t size = kHeaderSize + static_cast<uint64_t>(entryCount) * kEntrySize;
  for (size_t index = 0; index < entryCount; ++index) {
    if (entries[index].dataSize > kLargestArchive - size) return 1;
    size += entries[index].dataSize;
  }
  *archiveSize = size;
  return 0;
}

int LayOutTable(const PlannedEntry* entries, size_t entryCount, char* piece, size_t pieceEntries,
                int (*write)(void* context, const char* bytes, size_t byteCount), void* context) {
  uint64_t dataOffset = kHeaderSize + static_cast<uint64_t>(entryCount) * kEntrySize;
  // `pieceEntries` must be above zero, or `first` would never advance. Seven entries at three a
  // piece go out as 3, 3 and 1.
  for (size_t first = 0; first < entryCount; first += pieceEntries) {
    size_t count = entryCount - first < pieceEntries ? entryCount - first : pieceEntries;
    for (size_t index = 0; index < count; ++index) {
      const PlannedEntry& entry = entries[first + index];
      LayOutEntry(entry.name.name, entry.name.nameLength, static_cast<uint32_t>(dataOffset),
                  static_cast<uint32_t>(entry.dataSize), piece + index * kEntrySize);
      // Carries on across pieces, so a new piece does not restart the offsets.
      dataOffset += entry.dataSize;
    }
    if (write(context, piece, count * kEntrySize) != 0) return 1;
  }
  return 0;
}
