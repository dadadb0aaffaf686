#include "rerun.h"

#include <cstdlib>
#include <cstring>

#include "format.h"
#include "written_entries.h"

namespace {

// In a folder that stood, each entry's slot: the last entry of its file name, found among the entries
// whose members would be written. Null where there is no room.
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

NameSlot* MakeNameSlots(const ArchiveImage& image, uint32_t listedEntries, OutputFolder* folder, OwnNames& own) {
  NameSlot* slots = static_cast<NameSlot*>(calloc(listedEntries > 0 ? listedEntries : 1, sizeof(NameSlot)));
  WrittenEntries named = MakeWrittenEntries(listedEntries);
  uint32_t* order = nullptr;
  if (slots != nullptr && named.entryIndexes != nullptr) {
    for (uint32_t entryIndex = 0; entryIndex < listedEntries; ++entryIndex) {
      slots[entryIndex].lastOfName = entryIndex;
      ArchiveEntry entry = {};
      MemberFile file;
      if (ReadEntry(image.block, image.size, entryIndex, &entry) != 0 || !entry.dataInImage) continue;
      ReadMemberFile(entry, file);
      JudgeByOwnName(folder, file);
      if (file.byOwnName) KeepOwnName(own, file.name.fileName, slots[entryIndex]);
      if (file.name.hasFileName && file.name.verdict == kNameSafe) {
        NoteWritten(named, entryIndex, file.name.fileName, &file.name.systemName);
      }
    }
    if (named.entryIndexes != nullptr) order = SortByFileName(named, folder);
  }
  if (order != nullptr) {
    // A run of marked neighbours ends at its file's last entry: walked from the end, each takes it.
    uint32_t last = 0;
    for (uint32_t position = named.count; position-- > 0;) {
      uint32_t index = named.entryIndexes[order[position] & ~kSameFileAsNext];
      if ((order[position] & kSameFileAsNext) == 0) last = index;
      slots[index].lastOfName = last;
    }
  } else {
    free(slots);
    slots = nullptr;
  }
  free(order);
  ReleaseWrittenEntries(named);
  return slots;
}

}  // namespace

// In a folder that stood, the standing order list against this archive's (one read, only where the
// sizes match), and the slots that judge each name once; nothing is asked in a folder this run made.
StandingFiles JudgeStandingFolder(const ArchiveImage& image, uint32_t listedEntries, const FolderPlace& place,
                                  const OrderListText& orderList) {
  StandingFiles standing = {};
  if (place.made) return standing;
  standing.judged = true;
  if (orderList.lines != nullptr) {
    standing.list =
        CompareStandingFile(place.folder, kOrderListName, orderList.lines, orderList.filled, &standing.listModified);
  }
  // The list is this archive's and older than it: the archive changed since it was last unpacked here.
  standing.replacesDiffering = standing.list == kSameFileLeft && image.modified > standing.listModified;
  standing.slots = MakeNameSlots(image, listedEntries, place.folder, standing.ownNames);
  return standing;
}

void ReleaseStandingFiles(StandingFiles& standing) {
  free(standing.slots);
  free(standing.ownNames.text);
  standing = {};
}

void JudgeByOwnNameOnce(OutputFolder* folder, const StandingFiles& standing, uint32_t entryIndex, MemberFile& file) {
  size_t kept = standing.slots != nullptr ? standing.slots[entryIndex].ownName : 0;
  if (kept != 0) {
    TakeOwnName(file, standing.ownNames.text + kept - 1);
  } else {
    JudgeByOwnName(folder, file);
  }
}

// Writes a member's file in a folder that stood: the first member of its name is judged against the last
// one's bytes, and what that came to holds for the others; the standing file kept is noted once.
MemberResult WriteOverStanding(const ArchiveImage& image, const ArchiveEntry& entry, uint32_t entryIndex,
                               const MemberFile& file, const FolderPlace& place, StandingFiles& standing,
                               ArchiveReport& report, OutputResult* cause) {
  uint32_t last = standing.slots != nullptr ? standing.slots[entryIndex].lastOfName : entryIndex;
  const char* bytes = image.block + entry.dataOffset;
  if (standing.slots != nullptr && standing.slots[last].judged) {
    StandingFile verdict = standing.slots[last].verdict;
    if (verdict == kOtherFileKept) return kMemberKeptStanding;
    if (verdict == kSameFileLeft) return kMemberWritten;  // the file holds what the last member writes
    *cause = WriteFolderFile(place, file.name, bytes, entry.dataSize, nullptr, nullptr, report);
    return *cause == kOutputDone ? kMemberWritten : kMemberNotWritten;
  }
  ArchiveEntry lastEntry = entry;
  if (last != entryIndex) ReadEntry(image.block, image.size, last, &lastEntry);
  StandingRule rule = {image.block + lastEntry.dataOffset, lastEntry.dataSize,
                       standing.replacesDiffering && standing.slots != nullptr, standing.listModified};
  StandingFile verdict = kNothingStood;
  *cause = WriteFolderFile(place, file.name, bytes, entry.dataSize, &rule, &verdict, report);
  if (*cause != kOutputDone) return kMemberNotWritten;
  if (standing.slots != nullptr) {
    standing.slots[last].judged = true;
    standing.slots[last].verdict = verdict;
  }
  if (verdict != kOtherFileKept) return kMemberWritten;
  NoteNamedMember(report.keptStanding, lastEntry.name, lastEntry.nameLength, kNameSafe, false, kOutputDone,
                  kAccessKept);
  return kMemberKeptStanding;
}
