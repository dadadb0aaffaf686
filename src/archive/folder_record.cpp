#include "folder_record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "format.h"
#include "name_keys.h"

namespace {

RecordFound FoundOf(OwnFileRead read) {
  switch (read) {
    case kOwnFileRead:
      return kRecordUsed;
    case kOwnFileMissing:
      return kRecordMissing;
    case kOwnFileNotOwn:
      return kRecordNotOwn;
    case kOwnFileTooLong:
      return kRecordTooLong;
    case kOwnFileUnreadable:
      break;
  }
  return kRecordNotRead;
}

void ReadEarlierRecord(uint32_t listedEntries, const FolderPlace& place, FolderRecord& record, ArchiveReport& report) {
  char* bytes = nullptr;
  uint64_t size = 0;
  OwnFileRead read = ReadOwnFile(place.folder, kRecordName, LargestRecordSize(listedEntries), &bytes, &size);
  report.recordFound = FoundOf(read);
  if (read != kOwnFileRead) return;
  RecordRead parsed = ParseRecord(bytes, size, listedEntries, record.earlier);
  free(bytes);
  record.standsAsRead = parsed == kRecordSound;
  if (parsed != kRecordSound)
    report.recordFound = parsed == kRecordOtherVersion ? kRecordOfOtherVersion : kRecordBroken;
}

// The earlier entries a new record carries, at most half of what a record may hold, so that this run's
// own always fit; with `planned`, the planned ones too (a cut run's files stay known as its own).
int CarryEarlier(const FolderRecord& record, uint32_t listedEntries, bool planned, WrittenRecord& into,
                 bool (*changed)(const FolderRecord&, const char*)) {
  uint32_t most = MostRecordEntries(listedEntries) / 2;
  for (uint32_t index = 0; index < record.earlier.count && into.count < most; ++index) {
    const RecordEntry& entry = record.earlier.entries[index];
    if ((entry.mark == kMarkPlanned && !planned) || (changed != nullptr && changed(record, entry.key))) continue;
    if (CopyRecordEntry(into, entry, record.earlier.bytes[index]) != 0) return 1;
  }
  return 0;
}

// Lays the record out and puts it in place, whole or not at all.
OutputResult SaveRecord(const FolderPlace& place, WrittenRecord& record) {
  SortRecord(record);
  uint64_t size = 0;
  char* bytes = LayOutRecord(record, &size);
  if (bytes == nullptr) return kOutputFailed;
  OutputFile* file = nullptr;
  OutputResult result = CreateHiddenWholeFile(place.folder, kRecordName, &file);
  if (result == kOutputDone) {
    result = WriteOutputFile(file, bytes, size);
    if (result == kOutputDone) {
      FinishOutputFile(file, &result);
    } else {
      AbandonOutputFile(file);
    }
  }
  free(bytes);
  return result;
}

void NoteSaved(OutputResult result, ArchiveReport& report) {
  if (result != kOutputDone && !report.recordNotSaved) {
    report.recordNotSaved = true;
    report.recordCause = result;
  }
}

bool ByChangeKey(const RecordChange& left, const RecordChange& right) {
  if (left.keyHash != right.keyHash) return left.keyHash < right.keyHash;
  return strcmp(left.key, right.key) < 0;
}

// Whether this run wrote or kept the file of `key`: its earlier entry then goes. The changes are sorted.
bool ChangedInRun(const FolderRecord& record, const char* key) {
  RecordChange sought = {key, KeyHash(key), false, {}};
  return std::binary_search(record.changes, record.changes + record.changeCount, sought, ByChangeKey);
}

}  // namespace

void ReadFolderRecord(uint32_t listedEntries, const FolderPlace& place, const OrderListText& orderList,
                      FolderRecord& record, ArchiveReport& report) {
  record = {};
  report.recordFound = kRecordNotLooked;
  if (!place.made) ReadEarlierRecord(listedEntries, place, record, report);
  if (orderList.lines != nullptr) record.listBytes = {orderList.filled, HashOfBytes(orderList.lines, orderList.filled)};
  FileNameKeyOf(kOrderListName, nullptr, record.listKey);
}

void HashMembers(const ArchiveImage& image, uint32_t listedEntries, const WrittenEntries& named, FolderRecord& record) {
  if (named.entryIndexes == nullptr) return;
  record.memberBytes = static_cast<KnownBytes*>(calloc(listedEntries > 0 ? listedEntries : 1, sizeof(KnownBytes)));
  if (record.memberBytes == nullptr) return;
  // Members that share their bytes (many entries over one blob) are hashed once.
  ArchiveEntry hashed = {};
  KnownBytes known = {};
  for (uint32_t position = 0; position < named.count; ++position) {
    uint32_t entryIndex = named.entryIndexes[position];
    ArchiveEntry entry = {};
    ReadEntry(image.block, image.size, entryIndex, &entry);
    if (position == 0 || entry.dataOffset != hashed.dataOffset || entry.dataSize != hashed.dataSize) {
      known = {entry.dataSize, HashOfBytes(image.block + entry.dataOffset, entry.dataSize)};
      hashed = entry;
    }
    record.memberBytes[entryIndex] = known;
  }
}

void ReleaseFolderRecord(FolderRecord& record) {
  ReleaseRecord(record.earlier);
  free(record.memberBytes);
  free(record.changes);
  record = {};
}

StandingRule RecordRuleFor(const FolderRecord& record, const char* key, const char* bytes, uint64_t byteCount,
                           const KnownBytes& known) {
  uint32_t count = 0;
  uint32_t first = key != nullptr ? FindRecordKey(record.earlier, key, &count) : 0;
  bool cutIsOwn = key != nullptr && RecordHolds(record.earlier, key, kMarkPlanned, known);
  return {bytes, byteCount, count > 0 ? record.earlier.bytes + first : nullptr, count, cutIsOwn, nullptr};
}

bool IsPlannedWrite(const FolderRecord& record, const char* key, const KnownBytes& bytes) {
  return key != nullptr && RecordHolds(record.earlier, key, kMarkPlanned, bytes);
}

void NoteRecordChange(FolderRecord& record, const char* key, bool written, const KnownBytes& bytes) {
  if (record.changes == nullptr && record.changeCapacity > 0) return;  // no room was had: nothing more is noted
  if (record.changeCount == record.changeCapacity) {
    uint32_t capacity = record.changeCapacity > 0 ? record.changeCapacity * 2 : 64;
    RecordChange* changes = static_cast<RecordChange*>(realloc(record.changes, capacity * sizeof(RecordChange)));
    if (changes == nullptr) {
      free(record.changes);
      record.changes = nullptr;
      record.changeCapacity = 1;  // the mark of the room that was not had
      return;
    }
    record.changes = changes;
    record.changeCapacity = capacity;
  }
  record.changes[record.changeCount++] = {key, KeyHash(key), written, bytes};
}

void SavePlannedRecord(const FolderPlace& place, const WrittenEntries& named, const PlannedWrites& writes,
                       uint32_t listedEntries, FolderRecord& record, ArchiveReport& report) {
  if (record.memberBytes == nullptr || named.entryIndexes == nullptr) {
    NoteSaved(kOutputFailed, report);  // without each member's name and bytes, no record can say what is planned
    return;
  }
  WrittenRecord planned = {};
  int failed = CarryEarlier(record, listedEntries, true, planned, nullptr);
  for (uint32_t position = 0; failed == 0 && position < named.count; ++position) {
    uint32_t entryIndex = named.entryIndexes[position];
    const char* key = named.keys + named.keyStarts[position];
    const KnownBytes& bytes = record.memberBytes[entryIndex];
    if (writes.willWrite(writes.context, entryIndex) && !RecordHolds(record.earlier, key, kMarkPlanned, bytes)) {
      failed = AddRecordEntry(planned, key, kMarkPlanned, bytes);
    }
  }
  if (failed == 0 && writes.list && !RecordHolds(record.earlier, record.listKey, kMarkPlanned, record.listBytes)) {
    failed = AddRecordEntry(planned, record.listKey, kMarkPlanned, record.listBytes);
  }
  // A record that plans nothing beyond what stands already is not written again.
  bool unchanged = record.standsAsRead && failed == 0 && planned.count == record.earlier.count;
  if (!unchanged) {
    record.standsAsRead = false;
    NoteSaved(failed != 0 ? kOutputFailed : SaveRecord(place, planned), report);
  }
  ReleaseRecord(planned);
}

void SaveFinalRecord(const FolderPlace& place, uint32_t listedEntries, FolderRecord& record, ArchiveReport& report) {
  if (report.recordNotSaved) return;  // without the planned record, a cut run's files could not be told
  if (record.changes == nullptr && record.changeCapacity > 0) {
    NoteSaved(kOutputFailed, report);
    return;
  }
  // One change per name: the last made, as the last write is what the file holds.
  std::stable_sort(record.changes, record.changes + record.changeCount, ByChangeKey);
  WrittenRecord final = {};
  int failed = 0;
  for (uint32_t index = 0; failed == 0 && index < record.changeCount; ++index) {
    const RecordChange& change = record.changes[index];
    bool lastOfKey = index + 1 == record.changeCount || ByChangeKey(change, record.changes[index + 1]);
    if (lastOfKey && change.written) failed = AddRecordEntry(final, change.key, kMarkWritten, change.bytes);
  }
  if (failed == 0) failed = CarryEarlier(record, listedEntries, false, final, ChangedInRun);
  // Nothing written, kept or planned before: the record that stands says it all already.
  bool unchanged = record.standsAsRead && failed == 0 && record.changeCount == 0 && record.earlier.plannedCount == 0 &&
                   final.count == record.earlier.count;
  if (!unchanged) NoteSaved(failed != 0 ? kOutputFailed : SaveRecord(place, final), report);
  ReleaseRecord(final);
}
