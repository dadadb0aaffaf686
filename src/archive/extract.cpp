#include "extract.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "folder_paths.h"
#include "format.h"
#include "member_names.h"
#include "order_list.h"
#include "platform_files.h"

namespace {

// The output folder, its path's length for the path buffer's rule, and whether this run made it.
struct FolderPlace {
  OutputFolder* folder;
  size_t pathLength;
  bool made;
};

// The entries whose members were written, in archive order, for the notice of files replaced by later
// members; null where there was no room for the list, and then no notice is given.
struct WrittenEntries {
  uint32_t* entryIndexes;
  uint32_t count;
};

// Writes one whole file at `fileName`, or leaves what stood there as it was, and says why not; a file
// written in place of one whose ACL or attributes it could not take over is noted. The path buffer's
// rule is the archive's own bytes: `nameLength` of them (which are also the name a note shows).
OutputResult WriteFolderFile(const FolderPlace& place, const char* fileName, const char* name, size_t nameLength,
                             const char* bytes, uint64_t byteCount, ArchiveReport& report) {
  if (!FitsPathBuffer(place.pathLength, nameLength)) return kOutputPathTooLong;
  OutputFile* file = nullptr;
  OutputResult result = CreateOutputFile(place.folder, fileName, &file);
  if (result != kOutputDone) return result;
  AccessKept accessKept = OutputFileAccessKept(file);
  result = WriteOutputFile(file, bytes, byteCount);
  if (result != kOutputDone) {
    AbandonOutputFile(file);
    return result;
  }
  FinishOutputFile(file, &result);
  if (result == kOutputDone && accessKept != kAccessKept) {
    NoteNamedMember(report.accessNotes, name, nameLength, kNameSafe, false, kOutputDone, accessKept);
  }
  return result;
}

// A member's file name as the file calls take it, and the rule's verdict on it.
struct MemberFile {
  char fileName[kPathBufferSize];
  bool readable;  // the code page can read its bytes
  NameVerdict verdict;
};

// The rule judges the name as the file calls will read it, so that every character is whole; where the
// code page cannot read it, the rules that come before the code page's judge its bytes.
void JudgeMemberFile(const ArchiveEntry& entry, MemberFile& file) {
  bool windowsNames = UsesWindowsNames();
  file.readable = MemberNameToFileName(entry.name, entry.nameLength, file.fileName, sizeof file.fileName) == 0;
  file.verdict = file.readable ? JudgeMemberName(file.fileName, strlen(file.fileName), windowsNames)
                               : JudgeMemberName(entry.name, entry.nameLength, windowsNames);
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

enum MemberResult { kMemberWritten, kMemberHasNoFile, kMemberNotWritten };

// Judges one member's name and writes its file; a member not written is noted in the report with why.
MemberResult WriteMember(const ArchiveImage& image, const ArchiveEntry& entry, const FolderPlace& place,
                         ArchiveReport& report) {
  MemberFile file;
  JudgeMemberFile(entry, file);
  if (file.verdict == kNameEmpty) return kMemberHasNoFile;  // the format has no file for it: only its line
  OutputResult cause = kOutputDone;
  if (file.readable && file.verdict == kNameSafe) {
    cause = WriteFolderFile(place, file.fileName, entry.name, entry.nameLength, image.block + entry.dataOffset,
                            entry.dataSize, report);
    if (cause == kOutputDone) return kMemberWritten;
    if (cause == kOutputFolderMissing) NoteMissingFolder(place, file.fileName, report.missingFolders);
  }
  NoteNamedMember(report.unwritten, entry.name, entry.nameLength, file.verdict, !file.readable, cause, kAccessKept);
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
    JudgeMemberFile(entry, file);
    if (!file.readable || file.verdict != kNameSafe) continue;
    uint64_t standing = place.made ? 0 : StandingFileSize(place.folder, file.fileName);
    if (entry.dataSize > standing) added += entry.dataSize - standing;
  }
  return added;
}

// Whether the members fit the disk, asked only of an archive whose members add up to more than its own
// size: a few kilobytes that point many times at one blob must not fill the user's disk. Where the system
// does not say how much is free, the archive is extracted as the format allows.
bool MembersFit(const ArchiveImage& image, uint32_t listedEntries, const FolderPlace& place, ArchiveReport& report) {
  if (MembersTotal(image, listedEntries) <= static_cast<uint64_t>(image.size)) return true;
  if (OutputFolderFreeSpace(place.folder, &report.freeBytes) != 0) return true;
  report.neededBytes = BytesTheMembersAdd(image, listedEntries, place);
  return report.neededBytes <= report.freeBytes;
}

void ExtractEntries(const ArchiveImage& image, uint32_t listedEntries, const FolderPlace& place,
                    OrderListText& orderList, WrittenEntries& written, ArchiveReport& report) {
  for (uint32_t entryIndex = 0; entryIndex < listedEntries; ++entryIndex) {
    ArchiveEntry entry = {};
    if (ReadEntry(image.block, image.size, entryIndex, &entry) != 0) break;
    AppendOrderListLine(orderList, entry.name, entry.nameLength);
    if (!entry.dataInImage) {
      ++report.damagedMembers;
      continue;
    }
    if (WriteMember(image, entry, place, report) == kMemberWritten && written.entryIndexes != nullptr) {
      written.entryIndexes[written.count++] = entryIndex;
    }
  }
}

// Each written member's file name as FileNameKey spells it, in one block, with where each one starts.
struct FileKeys {
  char* text;
  size_t* starts;
};

int MakeFileKeys(const ArchiveImage& image, const WrittenEntries& written, FileKeys& keys) {
  // A code page's byte becomes at most 3 bytes of UTF-8.
  size_t capacity = static_cast<size_t>(written.count) * (3 * kNameFieldSize + 1);
  keys.text = static_cast<char*>(malloc(capacity));
  keys.starts = static_cast<size_t*>(malloc(written.count * sizeof(size_t)));
  if (keys.text == nullptr || keys.starts == nullptr) return 1;
  size_t filled = 0;
  for (uint32_t index = 0; index < written.count; ++index) {
    ArchiveEntry entry = {};
    char fileName[kPathBufferSize];
    if (ReadEntry(image.block, image.size, written.entryIndexes[index], &entry) != 0 ||
        MemberNameToFileName(entry.name, entry.nameLength, fileName, 3 * kNameFieldSize + 1) != 0) {
      return 1;
    }
    keys.starts[index] = filled;
    filled += FileNameKey(fileName, strlen(fileName), UsesWindowsNames(), keys.text + filled) + 1;
  }
  return 0;
}

// The written members whose file a later written member replaced, named in archive order. The names are
// compared in memory, as the platform compares them, so that no member costs a call of its own.
void NoteReplacedMembers(const ArchiveImage& image, const WrittenEntries& written, ArchiveReport& report) {
  if (written.count < 2) return;
  FileKeys keys = {nullptr, nullptr};
  uint32_t* order = static_cast<uint32_t*>(malloc(written.count * sizeof(uint32_t)));
  if (order != nullptr && MakeFileKeys(image, written, keys) == 0) {
    for (uint32_t index = 0; index < written.count; ++index) order[index] = index;
    // One file's members side by side, in archive order: each but the last of them was replaced.
    std::sort(order, order + written.count, [&keys](uint32_t left, uint32_t right) {
      int compared = CompareFileNames(keys.text + keys.starts[left], keys.text + keys.starts[right]);
      return compared != 0 ? compared < 0 : left < right;
    });
    uint32_t replacedCount = 0;
    for (uint32_t position = 0; position + 1 < written.count; ++position) {
      const char* key = keys.text + keys.starts[order[position]];
      if (CompareFileNames(key, keys.text + keys.starts[order[position + 1]]) == 0) {
        order[replacedCount++] = order[position];  // never ahead of the scan: the rest stays to be read
      }
    }
    std::sort(order, order + replacedCount);
    for (uint32_t index = 0; index < replacedCount; ++index) {
      ArchiveEntry entry = {};
      ReadEntry(image.block, image.size, written.entryIndexes[order[index]], &entry);
      NoteNamedMember(report.notKept, entry.name, entry.nameLength, kNameSafe, false, kOutputDone, kAccessKept);
    }
  }
  free(keys.text);
  free(keys.starts);
  free(order);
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
void WriteMembersAndList(const ArchiveImage& image, const FolderPlace& place, ArchiveReport& report) {
  uint32_t listedEntries = CountListedEntries(image.size, report.entryCount);
  OrderListText orderList = {};
  orderList.capacity = OrderListSize(image.block, image.size, listedEntries);
  orderList.lines = static_cast<char*>(malloc(orderList.capacity > 0 ? orderList.capacity : 1));
  WrittenEntries written = {static_cast<uint32_t*>(malloc((listedEntries > 0 ? listedEntries : 1) * sizeof(uint32_t))),
                            0};
  ExtractEntries(image, listedEntries, place, orderList, written, report);
  report.damagedMembers += report.entryCount - listedEntries;
  report.orderListFailed =
      orderList.lines == nullptr || WriteFolderFile(place, kOrderListName, kOrderListName, kOrderListNameLength,
                                                    orderList.lines, orderList.filled, report) != kOutputDone;
  free(orderList.lines);
  if (written.entryIndexes != nullptr) NoteReplacedMembers(image, written, report);
  free(written.entryIndexes);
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
