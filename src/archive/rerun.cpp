#include "rerun.h"

#include <cstdlib>
#include <cstring>

#include "format.h"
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
    slots[entryIndex].lastOfName = entryIndex;
    ArchiveEntry entry = {};
    MemberFile file;
    if (ReadEntry(image.block, image.size, entryIndex, &entry) != 0 || !entry.dataInImage) continue;
    ReadMemberFile(entry, file);
    if (!place.made) JudgeByOwnName(place.folder, file);  // a fresh folder holds no file to be reached
    if (file.byOwnName) KeepOwnName(standing.ownNames, file.name.fileName, slots[entryIndex]);
    if (file.name.hasFileName && file.name.verdict == kNameSafe) {
      NoteWritten(named, entryIndex, file.name.fileName, &file.name.systemName);
      slots[entryIndex].keyPosition = named.count;
    }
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

MemberResult WriteOverStanding(const ArchiveImage& image, const ArchiveEntry& entry, uint32_t entryIndex,
                               const MemberFile& file, const FolderPlace& place, StandingFiles& standing,
                               const FolderRecord& record, ArchiveReport& report, OutputResult* cause) {
  uint32_t last = standing.slots != nullptr ? standing.slots[entryIndex].lastOfName : entryIndex;
  const char* bytes = image.block + entry.dataOffset;
  if (standing.slots != nullptr && standing.slots[last].judged) {
    StandingFile verdict = standing.slots[last].verdict;
    if (verdict == kOtherFileKept) return kMemberKeptStanding;
    if (verdict == kSameFileLeft) return kMemberLeft;  // the file holds what the last member writes
    *cause = WriteFolderFile(place, file.name, bytes, entry.dataSize, nullptr, nullptr, report);
    return *cause == kOutputDone ? kMemberWritten : kMemberNotWritten;
  }
  ArchiveEntry lastEntry = entry;
  if (last != entryIndex) ReadEntry(image.block, image.size, last, &lastEntry);
  KnownBytes lastBytes = record.memberBytes != nullptr ? record.memberBytes[last] : KnownBytes{};
  // Without its name's slot or the members' hashes, no file is known as this program's: what differs is kept.
  const char* key = record.memberBytes != nullptr ? SlotKey(standing, last) : nullptr;
  StandingRule rule = RecordRuleFor(record, key, image.block + lastEntry.dataOffset, lastEntry.dataSize, lastBytes);
  StandingFile verdict = kNothingStood;
  *cause = WriteFolderFile(place, file.name, bytes, entry.dataSize, &rule, &verdict, report);
  if (*cause != kOutputDone) return kMemberNotWritten;
  if (standing.slots != nullptr) {
    standing.slots[last].judged = true;
    standing.slots[last].verdict = verdict;
  }
  if (verdict == kOtherFileReplaced) {
    NoteNamedMember(report.replacedStanding, lastEntry.name, lastEntry.nameLength, kNameSafe, false, kOutputDone,
                    kAccessKept);
  }
  if (verdict == kSameFileLeft) return kMemberLeft;
  if (verdict != kOtherFileKept) return kMemberWritten;
  NoteNamedMember(report.keptStanding, lastEntry.name, lastEntry.nameLength, kNameSafe, false, kOutputDone,
                  kAccessKept);
  return kMemberKeptStanding;
}
