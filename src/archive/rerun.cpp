#include "rerun.h"

#include <cstdlib>
#include <cstring>

#include "folder_paths.h"
#include "format.h"
#include "order_list.h"
#include "written_entries.h"

namespace {

// Keeps a short name's own name for the slot; where there is no room, it is simply asked again later.
void KeepOwnName(OwnNames& own, const char* ownName, NameSlot& slot) {
  size_t size = strlen(ownName) + 1;
  if (own.capacity - own.filled < size) {
    size_t capacity = own.capacity * 2 > own.filled + size ? own.capacity * 2 : own.filled + size + 4096;
    char* text = static_cast<char*>(realloc(own.text, capacity));
    if (text == nullptr) return;
    own.text = text;
    own.capacity = capacity;
  }
  memcpy(own.text + own.filled, ownName, size);
  slot.ownName = own.filled + 1;
  own.filled += size;
}

// One entry's slot: its own name where a short name reached a file that stands, and its key among the
// members with a file to write.
void NameEntry(const ArchiveImage& image, uint32_t entryIndex, const FolderPlace& place, StandingFiles& standing,
               NameSlot& slot) {
  slot.lastOfName = entryIndex;
  ArchiveEntry entry = {};
  MemberFile file;
  if (ReadEntry(image.block, image.size, entryIndex, &entry) != 0 || !entry.dataInImage) return;
  ReadMemberFile(entry, file);
  if (!place.made) JudgeByOwnName(place.folder, file);  // a fresh folder holds no file to be reached
  if (file.byOwnName) KeepOwnName(standing.ownNames, file.name.fileName, slot);
  if (file.name.hasFileName && file.name.verdict == kNameSafe) {
    NoteWritten(standing.named, entryIndex, file.name.fileName, &file.name.systemName);
    slot.keyPosition = standing.named.count;
  }
}

// Each entry's slot: its key among the members with a file to write, and in a folder that stood the last
// entry of its file name. Null where there is no room.
NameSlot* MakeNameSlots(const ArchiveImage& image, uint32_t listedEntries, const FolderPlace& place,
                        StandingFiles& standing) {
  NameSlot* slots = static_cast<NameSlot*>(calloc(listedEntries > 0 ? listedEntries : 1, sizeof(NameSlot)));
  WrittenEntries& named = standing.named;
  named = MakeWrittenEntries(listedEntries);
  if (slots == nullptr || named.entryIndexes == nullptr) {
    free(slots);
    ReleaseWrittenEntries(named);
    return nullptr;
  }
  for (uint32_t entryIndex = 0; entryIndex < listedEntries; ++entryIndex) {
    NameEntry(image, entryIndex, place, standing, slots[entryIndex]);
  }
  if (named.entryIndexes == nullptr) {  // the keys found no room: each member judged on its own
    free(slots);
    return nullptr;
  }
  if (place.made) return slots;  // nothing stands to be judged: no name needs its last member
  uint32_t* order = SortByFileName(named, place.folder);
  if (order == nullptr) {
    free(slots);
    ReleaseWrittenEntries(named);
    return nullptr;
  }
  // A run of marked neighbours ends at its file's last entry: walked from the end, each takes it.
  uint32_t last = 0;
  for (uint32_t position = named.count; position-- > 0;) {
    uint32_t index = named.entryIndexes[order[position] & ~kSameFileAsNext];
    if ((order[position] & kSameFileAsNext) == 0) last = index;
    slots[index].lastOfName = last;
  }
  free(order);
  return slots;
}

}  // namespace

StandingFiles JudgeStandingFolder(const ArchiveImage& image, uint32_t listedEntries, const FolderPlace& place) {
  StandingFiles standing = {};
  standing.judged = !place.made;
  standing.slots = MakeNameSlots(image, listedEntries, place, standing);
  return standing;
}

void ReleaseStandingFiles(StandingFiles& standing) {
  free(standing.slots);
  ReleaseWrittenEntries(standing.named);
  free(standing.ownNames.text);
  standing = {};
}

const char* SlotKey(const StandingFiles& standing, uint32_t entryIndex) {
  uint32_t position = standing.slots != nullptr ? standing.slots[entryIndex].keyPosition : 0;
  return position != 0 ? standing.named.keys + standing.named.keyStarts[position - 1] : nullptr;
}

void JudgeByOwnNameOnce(OutputFolder* folder, const StandingFiles& standing, uint32_t entryIndex, MemberFile& file) {
  size_t kept = standing.slots != nullptr ? standing.slots[entryIndex].ownName : 0;
  if (kept != 0) {
    TakeOwnName(file, standing.ownNames.text + kept - 1);
  } else {
    JudgeByOwnName(folder, file);
  }
}

void JudgeStandingNames(const ArchiveImage& image, uint32_t listedEntries, const FolderPlace& place,
                        const OrderListText& orderList, const FolderRecord& record, StandingFiles& standing) {
  if (!standing.judged) return;
  if (orderList.lines != nullptr) {
    StandingRule rule = RecordRuleFor(record, record.listKey, orderList.lines, orderList.filled, record.listBytes);
    standing.listVerdict = JudgeStandingFileAt(place.folder, kOrderListName, SystemName{}, rule, &standing.listStamp);
    standing.listJudged = true;
  }
  if (standing.slots == nullptr || record.memberBytes == nullptr) return;
  for (uint32_t entryIndex = 0; entryIndex < listedEntries; ++entryIndex) {
    NameSlot& slot = standing.slots[entryIndex];
    if (slot.lastOfName != entryIndex || slot.keyPosition == 0) continue;
    ArchiveEntry entry = {};
    MemberFile file;
    ReadEntry(image.block, image.size, entryIndex, &entry);
    ReadMemberFile(entry, file);
    JudgeByOwnNameOnce(place.folder, standing, entryIndex, file);
    if (!FitsPathBuffer(place.pathLength, file.name.entryNameLength)) continue;  // its write fails at once
    StandingRule rule = RecordRuleFor(record, SlotKey(standing, entryIndex), image.block + entry.dataOffset,
                                      entry.dataSize, record.memberBytes[entryIndex]);
    slot.verdict = JudgeStandingFileAt(place.folder, file.name.fileName, file.name.systemName, rule, &slot.stamp);
    slot.judged = true;
  }
}

bool WillWriteMember(const void* files, uint32_t entryIndex) {
  const StandingFiles& standing = *static_cast<const StandingFiles*>(files);
  if (standing.slots == nullptr) return true;
  const NameSlot& slot = standing.slots[standing.slots[entryIndex].lastOfName];
  return !slot.judged || slot.verdict == kNothingStood || slot.verdict == kOtherFileReplaced;
}

bool WillWriteList(const StandingFiles& standing) {
  return !standing.listJudged || standing.listVerdict == kNothingStood || standing.listVerdict == kOtherFileReplaced;
}

namespace {

// Notes the standing file of a name as kept, once for all its members.
MemberResult KeptStanding(const ArchiveEntry& lastEntry, NameSlot* slot, ArchiveReport& report) {
  if (slot == nullptr || !slot->told) {
    NoteNamedMember(report.keptStanding, lastEntry.name, lastEntry.nameLength, kNameSafe, false, kOutputDone,
                    kAccessKept);
  }
  if (slot != nullptr) slot->told = true;
  return kMemberKeptStanding;
}

}  // namespace

MemberResult WriteOverStanding(const ArchiveImage& image, const ArchiveEntry& entry, uint32_t entryIndex,
                               const MemberFile& file, const FolderPlace& place, StandingFiles& standing,
                               const FolderRecord& record, ArchiveReport& report, OutputResult* cause) {
  uint32_t last = standing.slots != nullptr ? standing.slots[entryIndex].lastOfName : entryIndex;
  NameSlot* slot = standing.slots != nullptr ? &standing.slots[last] : nullptr;
  const char* bytes = image.block + entry.dataOffset;
  if (slot != nullptr && slot->writtenThisRun) {  // a later namesake replaces this run's own file
    *cause = WriteFolderFile(place, file.name, bytes, entry.dataSize, nullptr, nullptr, report);
    return *cause == kOutputDone ? kMemberWritten : kMemberNotWritten;
  }
  ArchiveEntry lastEntry = entry;
  if (last != entryIndex) ReadEntry(image.block, image.size, last, &lastEntry);
  KnownBytes lastBytes = record.memberBytes != nullptr ? record.memberBytes[last] : KnownBytes{};
  // Without its name's slot or the members' hashes, no file is known as this program's: what differs is kept.
  const char* key = record.memberBytes != nullptr ? SlotKey(standing, last) : nullptr;
  StandingFile verdict = slot != nullptr && slot->judged ? slot->verdict : kNothingStood;
  if (verdict == kOtherFileKept) return KeptStanding(lastEntry, slot, report);
  if (verdict == kSameFileLeft) return IsPlannedWrite(record, key, lastBytes) ? kMemberLeftOwn : kMemberLeft;
  StandingRule rule = RecordRuleFor(record, key, image.block + lastEntry.dataOffset, lastEntry.dataSize, lastBytes);
  if (verdict == kOtherFileReplaced) rule.judged = &slot->stamp;
  StandingFile found = kNothingStood;
  *cause = WriteFolderFile(place, file.name, bytes, entry.dataSize, &rule, &found, report);
  if (*cause != kOutputDone) return kMemberNotWritten;
  if (slot != nullptr) {
    slot->judged = true;
    slot->verdict = found;
  }
  if (found == kOtherFileKept) return KeptStanding(lastEntry, slot, report);
  if (found == kSameFileLeft) return IsPlannedWrite(record, key, lastBytes) ? kMemberLeftOwn : kMemberLeft;
  if (slot != nullptr) slot->writtenThisRun = true;
  if (found == kOtherFileReplaced) {
    NoteNamedMember(report.replacedStanding, lastEntry.name, lastEntry.nameLength, kNameSafe, false, kOutputDone,
                    kAccessKept);
  }
  return kMemberWritten;
}
