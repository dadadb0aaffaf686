// The extractor's record in the output folder, as one run uses it: read once where the folder stood
// (trusted only where it is the user's own regular file, whole and of this version), saved with every
// member the run is about to write marked as planned before the members, and saved again at the end
// with what the run wrote, each time whole or not at all.
#pragma once

#include <cstdint>

#include "archive_image.h"
#include "extract_report.h"
#include "member_file.h"
#include "order_list.h"
#include "written_entries.h"
#include "written_record.h"

// What became of one name in this run: the file written with a member's (or the list's) bytes, or the
// standing file kept as the user's. A file left as it was, or not written, changes nothing.
struct RecordChange {
  const char* key;
  uint64_t keyHash;  // KeyHash of it, to order the changes by hash first
  bool written;
  KnownBytes bytes;
};

struct FolderRecord {
  WrittenRecord earlier;    // sorted; empty where none was read, or it was not trusted
  KnownBytes* memberBytes;  // per listed entry: its member's size and hash; null where there was no memory
  KnownBytes listBytes;
  char listKey[kFileKeySize];
  bool standsAsRead;      // the record in the folder is `earlier`, trusted, as read: no save changed it
  RecordChange* changes;  // in the order they were made
  uint32_t changeCount;
  uint32_t changeCapacity;
};

// Reads the record of a folder that stood (the outcome into the report), and hashes the list.
void ReadFolderRecord(uint32_t listedEntries, const FolderPlace& place, const OrderListText& orderList,
                      FolderRecord& record, ArchiveReport& report);
// Hashes the member of each entry of `named` (those whose files would be written): memory only, no call.
void HashMembers(const ArchiveImage& image, uint32_t listedEntries, const WrittenEntries& named, FolderRecord& record);
void ReleaseFolderRecord(FolderRecord& record);

// What the record makes of a file that stands at a name of `key` that is to hold `bytes`: its own
// bytes there, and whether a strict beginning of them is this program's own write, cut short.
StandingRule RecordRuleFor(const FolderRecord& record, const char* key, const char* bytes, uint64_t byteCount,
                           const KnownBytes& known);

// Whether a file found equal to its member at `key` is this program's own: a run cut short before its
// record said so planned to write those bytes there (it plans only what it will write).
bool IsPlannedWrite(const FolderRecord& record, const char* key, const KnownBytes& bytes);

// Notes what became of the file of `key`.
void NoteRecordChange(FolderRecord& record, const char* key, bool written, const KnownBytes& bytes);

// Which members the run will write (by entry index), as its caller knows.
struct PlannedWrites {
  bool (*willWrite)(const void* context, uint32_t entryIndex);
  const void* context;
  bool list;
};
// Saves the record before the members: what it held, and each member of `named` the run will write, and
// the list where it will, as planned. Where it cannot be saved, the report says why.
void SavePlannedRecord(const FolderPlace& place, const WrittenEntries& named, const PlannedWrites& writes,
                       uint32_t listedEntries, FolderRecord& record, ArchiveReport& report);
// Saves the record after the list: each name this run wrote with what it wrote, none for a file kept as
// the user's, and the earlier entry for every other name. Where it cannot be saved, the report says why.
void SaveFinalRecord(const FolderPlace& place, uint32_t listedEntries, FolderRecord& record, ArchiveReport& report);
