#include "extract.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "folder_paths.h"
#include "format.h"
#include "member_names.h"
#include "order_list.h"
#include "platform_files.h"
#include "read_name.h"
#include "written_entries.h"

namespace {

// The output folder, its path's length for the path buffer's rule, and whether this run made it.
struct FolderPlace {
  OutputFolder* folder;
  size_t pathLength;
  bool made;
};

// For one entry in a folder that stood: the last entry of its file name, and (kept at that last entry)
// what the name's file came to, once judged.
struct NameSlot {
  uint32_t lastOfName;
  bool judged;
  StandingFile verdict;
};

// In a folder that stood already, what may be the user's work: a file at a member's name that differs
// from the member is replaced only when the standing order list is this archive's own, the archive
// changed since that list was written, and the file did not. Each name is judged once, against its last
// member, and the verdict holds for every member of that name. Without room for the slots, each member
// is judged on its own, and no file that differs is replaced.
struct StandingFiles {
  bool judged;        // false in a folder this run made: nothing stands there to judge
  StandingFile list;  // what the standing order list is to this archive's
  int64_t listModified;
  bool replacesDiffering;
  NameSlot* slots;  // one per listed entry
};

// Writes one whole file at the name's file name, or leaves what stood there as it was, and says why not;
// a file written in place of one whose ACL or attributes it could not take over is noted. The path
// buffer's rule is the archive's own bytes (which are also the name a note shows). Under `rule`, what
// stands may be left or kept, as `standing` then says, and nothing is written.
OutputResult WriteFolderFile(const FolderPlace& place, const ReadName& name, const char* bytes, uint64_t byteCount,
                             const StandingRule* rule, StandingFile* standing, ArchiveReport& report) {
  if (!FitsPathBuffer(place.pathLength, name.entryNameLength)) return kOutputPathTooLong;
  OutputFile* file = nullptr;
  OutputResult result = rule != nullptr
                            ? CreateOutputFileOver(place.folder, name.fileName, name.systemName, *rule, &file, standing)
                            : CreateOutputFile(place.folder, name.fileName, name.systemName, &file);
  if (result != kOutputDone || file == nullptr) return result;
  AccessKept accessKept = OutputFileAccessKept(file);
  result = WriteOutputFile(file, bytes, byteCount);
  if (result != kOutputDone) {
    AbandonOutputFile(file);
    return result;
  }
  FinishOutputFile(file, &result);
  if (result == kOutputDone && accessKept != kAccessKept) {
    NoteNamedMember(report.accessNotes, name.entryName, name.entryNameLength, kNameSafe, false, kOutputDone,
                    accessKept);
  }
  return result;
}

// A member's name read for the file calls, and whether that is a standing file's own name.
struct MemberFile {
  ReadName name;
  bool byOwnName;  // the own name of a file that stands, which the member reached by a short name
};

void ReadMemberFile(const ArchiveEntry& entry, MemberFile& file) {
  file.byOwnName = false;
  ReadNameBothWays(entry.name, entry.nameLength, kGivenEntryName, &file.name);
}

// A name in 8.3 form with a "~" may be another name of a file that stands (Windows gives every long name a
// short one): such a member is judged, written and keyed by that file's own name, so that it never reaches
// the order list by another name, and the member whose file it replaces is told. Other names cost no call.
void JudgeByOwnName(OutputFolder* folder, MemberFile& file) {
  if (!file.name.hasFileName || file.name.verdict != kNameSafe ||
      !MayHoldShortName(file.name.fileName, strlen(file.name.fileName), UsesWindowsNames())) {
    return;
  }
  char ownName[kPathBufferSize];
  if (OwnNameOf(folder, file.name.fileName, ownName, sizeof ownName) != 0) return;
  memcpy(file.name.fileName, ownName, strlen(ownName) + 1);
  file.name.systemName.made = false;  // it was the other name's
  file.byOwnName = true;
  file.name.verdict = JudgeMemberName(file.name.fileName, strlen(file.name.fileName), UsesWindowsNames());
}

// The first folder of a member's path that does not exist, for the line that says which to make: each
// once, ten at most. A member below a folder already named costs no call.
void NoteMissingFolder(const FolderPlace& place, const char* fileName, MissingFolders& missing) {
  if (missing.more) return;
  bool windowsNames = UsesWindowsNames();
  for (uint32_t index = 0; index < missing.count; ++index) {
    size_t length = strlen(missing.names[index]);
    if (strncmp(fileName, missing.names[index], length) == 0 && IsSeparator(fileName[length], windowsNames)) return;
  }
  size_t length = FirstMissingFolderLength(place.folder, fileName);
  if (length == 0) return;
  if (missing.count == kMostNamedMembers) {
    missing.more = true;
    return;
  }
  memcpy(missing.names[missing.count], fileName, length);
  missing.names[missing.count++][length] = 0;
}

enum MemberResult { kMemberWritten, kMemberHasNoFile, kMemberNotWritten, kMemberKeptStanding };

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
  if (standing.slots != nullptr) standing.slots[last] = {last, true, verdict};
  if (verdict != kOtherFileKept) return kMemberWritten;
  NoteNamedMember(report.keptStanding, lastEntry.name, lastEntry.nameLength, kNameSafe, false, kOutputDone,
                  kAccessKept);
  return kMemberKeptStanding;
}

// Writes the file of a member whose name `file` judged; a member not written is noted in the report with why.
MemberResult WriteMember(const ArchiveImage& image, const ArchiveEntry& entry, uint32_t entryIndex,
                         const MemberFile& file, const FolderPlace& place, StandingFiles& standing,
                         ArchiveReport& report) {
  if (file.name.verdict == kNameEmpty) return kMemberHasNoFile;  // the format has no file for it: only its line
  OutputResult cause = kOutputDone;
  if (file.name.hasFileName && file.name.verdict == kNameSafe) {
    MemberResult result = kMemberNotWritten;
    if (standing.judged) {
      result = WriteOverStanding(image, entry, entryIndex, file, place, standing, report, &cause);
    } else {
      cause =
          WriteFolderFile(place, file.name, image.block + entry.dataOffset, entry.dataSize, nullptr, nullptr, report);
      if (cause == kOutputDone) result = kMemberWritten;
    }
    if (result != kMemberNotWritten) return result;
    if (cause == kOutputFolderMissing) NoteMissingFolder(place, file.name.fileName, report.missingFolders);
  }
  NoteNamedMember(report.unwritten, entry.name, entry.nameLength, file.name.verdict, !file.name.hasFileName, cause,
                  kAccessKept);
  return kMemberNotWritten;
}

// What the members' data adds up to. Members that do not overlap hold at most the archive's own bytes;
// only members that share bytes can add up to more.
uint64_t MembersTotal(const ArchiveImage& image, uint32_t listedEntries) {
  uint64_t total = 0;
  for (uint32_t entryIndex = 0; entryIndex < listedEntries; ++entryIndex) {
    ArchiveEntry entry = {};
    if (ReadEntry(image.block, image.size, entryIndex, &entry) == 0 && entry.dataInImage) total += entry.dataSize;
  }
  return total;
}

// What the members that would be written add to the disk: each its size beyond the file it replaces (none
// stands in a folder this run made, which costs no call).
uint64_t BytesTheMembersAdd(const ArchiveImage& image, uint32_t listedEntries, const FolderPlace& place) {
  uint64_t added = 0;
  for (uint32_t entryIndex = 0; entryIndex < listedEntries; ++entryIndex) {
    ArchiveEntry entry = {};
    MemberFile file;
    if (ReadEntry(image.block, image.size, entryIndex, &entry) != 0 || !entry.dataInImage) continue;
    ReadMemberFile(entry, file);
    if (!file.name.hasFileName || file.name.verdict != kNameSafe) continue;
    uint64_t standing = place.made ? 0 : StandingFileSize(place.folder, file.name.fileName);
    if (entry.dataSize > standing) added += entry.dataSize - standing;
  }
  return added;
}

// Whether the members fit the disk, asked only of an archive whose members add up to more than its file
// on the disk (a compressed one's stream, which a few kilobytes of can decode to gigabytes): a few
// kilobytes that point many times at one blob must not fill the user's disk. Where the system
// does not say how much is free, the archive is extracted as the format allows.
bool MembersFit(const ArchiveImage& image, uint32_t listedEntries, const FolderPlace& place, ArchiveReport& report) {
  if (MembersTotal(image, listedEntries) <= static_cast<uint64_t>(image.fileSize)) return true;
  if (OutputFolderFreeSpace(place.folder, &report.freeBytes) != 0) return true;
  report.neededBytes = BytesTheMembersAdd(image, listedEntries, place);
  return report.neededBytes <= report.freeBytes;
}

// The order list this archive gives: one line per listed entry, damaged or not.
void MakeOrderList(const ArchiveImage& image, uint32_t listedEntries, OrderListText& orderList) {
  for (uint32_t entryIndex = 0; entryIndex < listedEntries; ++entryIndex) {
    ArchiveEntry entry = {};
    if (ReadEntry(image.block, image.size, entryIndex, &entry) != 0) break;
    AppendOrderListLine(orderList, entry.name, entry.nameLength);
  }
}

void ExtractEntries(const ArchiveImage& image, uint32_t listedEntries, const FolderPlace& place,
                    StandingFiles& standing, WrittenEntries& written, ArchiveReport& report) {
  for (uint32_t entryIndex = 0; entryIndex < listedEntries; ++entryIndex) {
    ArchiveEntry entry = {};
    if (ReadEntry(image.block, image.size, entryIndex, &entry) != 0) break;
    if (!entry.dataInImage) {
      ++report.damagedMembers;
      continue;
    }
    MemberFile file;
    ReadMemberFile(entry, file);
    JudgeByOwnName(place.folder, file);
    // A short name may reach a file this run wrote by its long name, which no slot could foresee: that
    // file is this archive's, and the member replaces it as a later namesake does.
    StandingFiles thisRunsFile = {};
    bool overThisRunsFile = file.byOwnName && WasWritten(written, file.name.fileName);
    if (WriteMember(image, entry, entryIndex, file, place, overThisRunsFile ? thisRunsFile : standing, report) ==
        kMemberWritten) {
      NoteWritten(written, entryIndex, file.name.fileName, &file.name.systemName);
    }
  }
}

// The written members whose file a later written member replaced, named in archive order.
void NoteReplacedMembers(const ArchiveImage& image, const WrittenEntries& written, OutputFolder* folder,
                         ArchiveReport& report) {
  if (written.count < 2) return;
  uint32_t* order = SortByFileName(written, folder);
  if (order != nullptr) {
    // Each of one file's members but the last was replaced.
    uint32_t replacedCount = 0;
    for (uint32_t position = 0; position < written.count; ++position) {
      if ((order[position] & kSameFileAsNext) != 0) order[replacedCount++] = order[position] & ~kSameFileAsNext;
    }
    std::sort(order, order + replacedCount);
    for (uint32_t index = 0; index < replacedCount; ++index) {
      ArchiveEntry entry = {};
      ReadEntry(image.block, image.size, written.entryIndexes[order[index]], &entry);
      NoteNamedMember(report.notKept, entry.name, entry.nameLength, kNameSafe, false, kOutputDone, kAccessKept);
    }
  }
  free(order);
}

// In a folder that stood, each entry's slot: the last entry of its file name, found among the entries
// whose members would be written. Null where there is no room.
NameSlot* MakeNameSlots(const ArchiveImage& image, uint32_t listedEntries, OutputFolder* folder) {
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

// Makes the folder if it is missing, and opens it; a link or anything but a folder there fails, and so
// does another user's folder where anyone may plant one.
ArchiveFailure OpenOwnFolder(const char* path, const char* folderPath, size_t folderLength, FolderPlace& place,
                             OutputResult* cause) {
  *cause = kOutputFileAtName;  // the cut names the archive itself
  if (!NamesOwnFolder(path, folderPath, folderLength, UsesWindowsNames())) return kArchiveNamesItsFolder;
  place.made = MakeFolder(folderPath) == 0;
  *cause = OpenOutputFolder(folderPath, path, &place.folder);
  if (*cause != kOutputDone) return *cause == kOutputOtherUsersFile ? kOtherUsersFolder : kFolderNotCreated;
  place.pathLength = folderLength;
  if (!place.made) RemoveLeftovers(place.folder);  // a fresh folder holds none: no call for it
  return kNoFailure;
}

// Every member, then the order list, then the notice of replaced members.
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
  standing.slots = MakeNameSlots(image, listedEntries, place.folder);
  return standing;
}

// The order list, written anew unless the list that stands is the user's, or a file was kept: then it
// stays as it stood, so that what was kept is kept at every later unpack too.
void WriteOrderList(const FolderPlace& place, const StandingFiles& standing, const OrderListText& orderList,
                    ArchiveReport& report) {
  if (standing.list == kOtherFileKept) {
    NoteNamedMember(report.keptStanding, kOrderListName, kOrderListNameLength, kNameSafe, false, kOutputDone,
                    kAccessKept);
  }
  if (orderList.lines != nullptr && report.keptStanding.count > 0) return;
  ReadName listName;
  ReadNameBothWays(kOrderListName, kOrderListNameLength, kGivenEntryName, &listName);
  report.orderListFailed =
      orderList.lines == nullptr ||
      WriteFolderFile(place, listName, orderList.lines, orderList.filled, nullptr, nullptr, report) != kOutputDone;
}

void WriteMembersAndList(const ArchiveImage& image, const FolderPlace& place, ArchiveReport& report) {
  uint32_t listedEntries = CountListedEntries(image.size, report.entryCount);
  OrderListText orderList = {};
  orderList.capacity = OrderListSize(image.block, image.size, listedEntries);
  orderList.lines = static_cast<char*>(malloc(orderList.capacity > 0 ? orderList.capacity : 1));
  if (orderList.lines != nullptr) MakeOrderList(image, listedEntries, orderList);
  StandingFiles standing = JudgeStandingFolder(image, listedEntries, place, orderList);
  WrittenEntries written = MakeWrittenEntries(listedEntries);
  ExtractEntries(image, listedEntries, place, standing, written, report);
  report.damagedMembers += report.entryCount - listedEntries;
  WriteOrderList(place, standing, orderList, report);
  free(orderList.lines);
  free(standing.slots);
  if (written.entryIndexes != nullptr) NoteReplacedMembers(image, written, place.folder, report);
  ReleaseWrittenEntries(written);
}

}  // namespace

ArchiveReport ExtractImage(const char* path, const ArchiveImage& image) {
  ArchiveReport report = {};
  if (ReadEntryCount(image.block, image.size, &report.entryCount) != 0) {
    report.failure = kEndsInsideHeader;
    return report;
  }
  char folderPath[kPathBufferSize];
  size_t folderLength = 0;
  FolderPlace place = {};
  if (CutFolderPath(path, folderPath, &folderLength) != 0 || !FitsPathBuffer(folderLength, kOrderListNameLength)) {
    report.failure = kPathTooLong;
  } else {
    report.failure = OpenOwnFolder(path, folderPath, folderLength, place, &report.folderCause);
  }
  if (report.failure != kNoFailure) return report;
  const char* folderName = BaseName(folderPath, UsesWindowsNames());
  memcpy(report.folderName, folderName, strlen(folderName) + 1);
  if (MembersFit(image, CountListedEntries(image.size, report.entryCount), place, report)) {
    WriteMembersAndList(image, place, report);
  } else {
    report.failure = kMembersDoNotFit;
  }
  CloseOutputFolder(place.folder);
  if (report.failure == kMembersDoNotFit && place.made) RemoveEmptyFolder(folderPath);
  return report;
}
