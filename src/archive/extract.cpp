#include "extract.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "folder_paths.h"
#include "folder_record.h"
#include "format.h"
#include "member_names.h"
#include "order_list.h"
#include "platform_files.h"
#include "member_file.h"
#include "read_name.h"
#include "rerun.h"
#include "written_entries.h"

namespace {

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

// Writes the file of a member whose name `file` judged; a member not written is noted in the report with why.
MemberResult WriteMember(const ArchiveImage& image, const ArchiveEntry& entry, uint32_t entryIndex,
                         const MemberFile& file, const FolderPlace& place, StandingFiles& standing,
                         const FolderRecord& record, ArchiveReport& report) {
  if (file.name.verdict == kNameEmpty) return kMemberHasNoFile;  // the format has no file for it: only its line
  OutputResult cause = kOutputDone;
  if (file.name.hasFileName && file.name.verdict == kNameSafe) {
    MemberResult result = kMemberNotWritten;
    if (standing.judged) {
      result = WriteOverStanding(image, entry, entryIndex, file, place, standing, record, report, &cause);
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

// What the members that would be written add to the disk at most: each file once, by the last member of
// its name (what it holds once written), beyond the file that stands there (none stands in a folder this
// run made, which costs no call), by the same key the members are written by; and the largest temporary
// file, which replaces a file while it still stands (a later member of a name, or a member over a file
// that stood). Without room to key the names, each member counts twice, as if it replaced one.
uint64_t BytesTheMembersAdd(const ArchiveImage& image, uint32_t listedEntries, const FolderPlace& place) {
  WrittenEntries named = MakeWrittenEntries(listedEntries);
  for (uint32_t entryIndex = 0; named.entryIndexes != nullptr && entryIndex < listedEntries; ++entryIndex) {
    ArchiveEntry entry = {};
    MemberFile file;
    if (ReadEntry(image.block, image.size, entryIndex, &entry) != 0 || !entry.dataInImage) continue;
    ReadMemberFile(entry, file);
    if (file.name.hasFileName && file.name.verdict == kNameSafe) {
      NoteWritten(named, entryIndex, file.name.fileName, &file.name.systemName);  // releases all where no room
    }
  }
  uint32_t* order = named.entryIndexes != nullptr ? SortByFileName(named, place.folder) : nullptr;
  uint64_t added = 0;
  uint64_t largestTemporary = 0;
  bool replacesThisRunsFile = false;  // an earlier member of its name was written first
  for (uint32_t position = 0; order != nullptr && position < named.count; ++position) {
    ArchiveEntry entry = {};
    ReadEntry(image.block, image.size, named.entryIndexes[order[position] & ~kSameFileAsNext], &entry);
    bool last = (order[position] & kSameFileAsNext) == 0;
    uint64_t standing = 0;
    if (last && !place.made) {
      MemberFile file;
      ReadMemberFile(entry, file);
      standing = StandingFileSize(place.folder, file.name.fileName);
    }
    if (replacesThisRunsFile || standing > 0) largestTemporary = std::max<uint64_t>(largestTemporary, entry.dataSize);
    if (last && entry.dataSize > standing) added += entry.dataSize - standing;
    replacesThisRunsFile = !last;
  }
  if (order == nullptr) added = 2 * MembersTotal(image, listedEntries);
  free(order);
  ReleaseWrittenEntries(named);
  return added + largestTemporary;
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

// Notes in the record what became of a member's file: written with its bytes, or kept as the user's.
void NoteMemberChange(MemberResult result, uint32_t entryIndex, const StandingFiles& standing, FolderRecord& record) {
  const char* key = SlotKey(standing, entryIndex);
  if (key == nullptr || record.memberBytes == nullptr) return;
  if (result == kMemberWritten || result == kMemberKeptStanding) {
    NoteRecordChange(record, key, result == kMemberWritten, record.memberBytes[entryIndex]);
  } else if (result == kMemberLeftOwn) {  // the file holds the last member of its name
    NoteRecordChange(record, key, true, record.memberBytes[standing.slots[entryIndex].lastOfName]);
  }
}

void ExtractEntries(const ArchiveImage& image, uint32_t listedEntries, const FolderPlace& place,
                    StandingFiles& standing, FolderRecord& record, WrittenEntries& written, ArchiveReport& report) {
  for (uint32_t entryIndex = 0; entryIndex < listedEntries; ++entryIndex) {
    ArchiveEntry entry = {};
    if (ReadEntry(image.block, image.size, entryIndex, &entry) != 0) break;
    if (!entry.dataInImage) {
      ++report.damagedMembers;
      continue;
    }
    MemberFile file;
    ReadMemberFile(entry, file);
    JudgeByOwnNameOnce(place.folder, standing, entryIndex, file);
    // A short name may reach a file this run wrote by its long name, which no slot could foresee: that
    // file is this archive's, and the member replaces it as a later namesake does.
    StandingFiles thisRunsFile = {};
    bool overThisRunsFile = file.byOwnName && WasWritten(written, file.name.fileName);
    MemberResult result =
        WriteMember(image, entry, entryIndex, file, place, overThisRunsFile ? thisRunsFile : standing, record, report);
    if (result == kMemberWritten || result == kMemberLeft || result == kMemberLeftOwn) {
      NoteWritten(written, entryIndex, file.name.fileName, &file.name.systemName);
    }
    NoteMemberChange(result, entryIndex, standing, record);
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

// Makes the folder if it is missing, and opens it; a link or anything but a folder there fails, and so
// does another user's folder where anyone may plant one.
ArchiveFailure OpenOwnFolder(const char* path, const char* folderPath, size_t folderLength, FolderPlace& place,
                             OutputResult* cause) {
  *cause = kOutputFileAtName;  // the cut names the archive itself
  if (!NamesOwnFolder(path, folderPath, folderLength, UsesWindowsNames())) return kArchiveNamesItsFolder;
  OutputResult notMade = kOutputDone;
  place.made = MakeFolder(folderPath, &notMade) == 0;
  *cause = OpenOutputFolder(folderPath, path, &place.folder);
  // A folder the system would not make is missing for the open: the make's own reason is the one to tell.
  if (*cause == kOutputFolderMissing && notMade != kOutputDone) *cause = notMade;
  if (*cause != kOutputDone) return *cause == kOutputOtherUsersFile ? kOtherUsersFolder : kFolderNotCreated;
  // A second run into the folder (two archives of one name) waits here, then judges what the first left.
  HoldOutputFolder(place.folder);
  place.pathLength = folderLength;
  if (!place.made) RemoveLeftovers(place.folder);  // a fresh folder holds none: no call for it
  return kNoFailure;
}

// The order list, judged as a member's file is (before the members, in a folder that stood): left where
// it holds this archive's list, written where none stands, replaced where it holds what this program last
// wrote there, and else kept as the user's.
void WriteOrderList(const FolderPlace& place, const StandingFiles& standing, const OrderListText& orderList,
                    FolderRecord& record, ArchiveReport& report) {
  report.orderListFailed = orderList.lines == nullptr;
  if (orderList.lines == nullptr) return;
  StandingFile verdict = standing.listJudged ? standing.listVerdict : kNothingStood;
  if (verdict == kSameFileLeft || verdict == kOtherFileKept) {
    if (verdict == kOtherFileKept) {
      NoteNamedMember(report.keptStanding, kOrderListName, kOrderListNameLength, kNameSafe, false, kOutputDone,
                      kAccessKept);
      NoteRecordChange(record, record.listKey, false, record.listBytes);
    } else if (IsPlannedWrite(record, record.listKey, record.listBytes)) {
      NoteRecordChange(record, record.listKey, true, record.listBytes);
    }
    return;
  }
  ReadName listName;
  ReadNameBothWays(kOrderListName, kOrderListNameLength, kGivenEntryName, &listName);
  StandingRule rule = RecordRuleFor(record, record.listKey, orderList.lines, orderList.filled, record.listBytes);
  if (verdict == kOtherFileReplaced) rule.judged = &standing.listStamp;
  StandingFile found = kNothingStood;
  OutputResult result = WriteFolderFile(place, listName, orderList.lines, orderList.filled,
                                        standing.judged ? &rule : nullptr, &found, report);
  report.orderListFailed = result != kOutputDone;
  if (result != kOutputDone || found == kSameFileLeft) return;
  if (found != kNothingStood) {
    NamedMembers& told = found == kOtherFileKept ? report.keptStanding : report.replacedStanding;
    NoteNamedMember(told, kOrderListName, kOrderListNameLength, kNameSafe, false, kOutputDone, kAccessKept);
  }
  NoteRecordChange(record, record.listKey, found != kOtherFileKept, record.listBytes);
}

void WriteMembersAndList(const ArchiveImage& image, const FolderPlace& place, ArchiveReport& report) {
  uint32_t listedEntries = CountListedEntries(image.size, report.entryCount);
  OrderListText orderList = {};
  orderList.capacity = OrderListSize(image.block, image.size, listedEntries);
  orderList.lines = static_cast<char*>(malloc(orderList.capacity > 0 ? orderList.capacity : 1));
  if (orderList.lines != nullptr) MakeOrderList(image, listedEntries, orderList);
  FolderRecord record;
  ReadFolderRecord(listedEntries, place, orderList, record, report);
  StandingFiles standing = JudgeStandingFolder(image, listedEntries, place);
  HashMembers(image, listedEntries, standing.named, record);
  JudgeStandingNames(image, listedEntries, place, orderList, record, standing);
  SavePlannedRecord(place, standing.named, {WillWriteMember, &standing, WillWriteList(standing)}, listedEntries, record,
                    report);
  WrittenEntries written = MakeWrittenEntries(listedEntries);
  ExtractEntries(image, listedEntries, place, standing, record, written, report);
  report.damagedMembers += report.entryCount - listedEntries;
  WriteOrderList(place, standing, orderList, record, report);
  SaveFinalRecord(place, listedEntries, record, report);
  free(orderList.lines);
  ReleaseStandingFiles(standing);
  ReleaseFolderRecord(record);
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
