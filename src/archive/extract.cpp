#include "extract.h"

#include <cstdlib>
#include <cstring>

#include "folder_paths.h"
#include "format.h"
#include "member_names.h"
#include "order_list.h"
#include "platform_files.h"

namespace {

// The output folder, and its path's length for the path buffer's rule.
struct FolderPlace {
  OutputFolder* folder;
  size_t pathLength;
};

// How many members went missing, and why.
struct MemberCounts {
  uint32_t damaged;
  uint32_t unwritten;
};

enum MemberResult { kMemberWritten, kMemberPassedOver, kMemberNotWritten };

// Writes one whole file at `fileName`, or leaves what stood there as it was. The path buffer's rule is
// the archive's own bytes: `nameLength` of them.
MemberResult WriteFolderFile(const FolderPlace& place, const char* fileName, size_t nameLength, const char* bytes,
                             uint64_t byteCount) {
  if (!FitsPathBuffer(place.pathLength, nameLength)) return kMemberNotWritten;
  OutputFile* file = nullptr;
  CreateResult created = CreateOutputFile(place.folder, fileName, &file);
  if (created == kFilePassedOver) return kMemberPassedOver;
  if (created != kFileCreated) return kMemberNotWritten;
  if (WriteOutputFile(file, bytes, byteCount) != 0) {
    AbandonOutputFile(file);
    return kMemberNotWritten;
  }
  return FinishOutputFile(file) == kFinished ? kMemberWritten : kMemberNotWritten;
}

void ExtractEntries(const ArchiveImage& image, uint32_t listedEntries, const FolderPlace& place,
                    OrderListText& orderList, MemberCounts& counts) {
  bool windowsNames = UsesWindowsNames();
  for (uint32_t entryIndex = 0; entryIndex < listedEntries; ++entryIndex) {
    ArchiveEntry entry = {};
    if (ReadEntry(image.block, image.size, entryIndex, &entry) != 0) break;
    AppendOrderListLine(orderList, entry.name, entry.nameLength);
    if (!entry.dataInImage) {
      ++counts.damaged;
      continue;
    }
    // The rule judges the name as the file calls will read it, so that every character is whole.
    char fileName[kPathBufferSize];
    if (MemberNameToFileName(entry.name, entry.nameLength, fileName, sizeof fileName) != 0) {
      ++counts.unwritten;
      continue;
    }
    // A name with a line end is a member the order list cannot name back: counted, unlike the names
    // that may never be written anywhere.
    NameVerdict verdict = JudgeMemberName(fileName, strlen(fileName), windowsNames);
    if (verdict == kNameHasLineEnd) ++counts.unwritten;
    if (verdict != kNameSafe) continue;
    MemberResult result =
        WriteFolderFile(place, fileName, entry.nameLength, image.block + entry.dataOffset, entry.dataSize);
    if (result == kMemberNotWritten) ++counts.unwritten;
  }
}

// Makes the folder if it is missing, and opens it; a link or anything but a folder there fails.
int OpenOwnFolder(const char* path, const char* folderPath, size_t folderLength, FolderPlace& place) {
  if (!NamesOwnFolder(path, folderPath, folderLength, UsesWindowsNames())) return 1;
  MakeFolder(folderPath);
  if (OpenOutputFolder(folderPath, path, &place.folder) != 0) return 1;
  place.pathLength = folderLength;
  return 0;
}

// Every member, then the order list.
ArchiveReport WriteMembersAndList(const ArchiveImage& image, ArchiveReport report, const FolderPlace& place) {
  uint32_t listedEntries = CountListedEntries(image.size, report.entryCount);
  OrderListText orderList = {};
  orderList.capacity = OrderListSize(image.block, image.size, listedEntries);
  orderList.lines = static_cast<char*>(malloc(orderList.capacity > 0 ? orderList.capacity : 1));
  MemberCounts counts = {};
  ExtractEntries(image, listedEntries, place, orderList, counts);
  counts.damaged += report.entryCount - listedEntries;

  bool orderListFailed =
      orderList.lines == nullptr ||
      WriteFolderFile(place, kOrderListName, kOrderListNameLength, orderList.lines, orderList.filled) != kMemberWritten;
  free(orderList.lines);
  report.missingMembers = counts.damaged + counts.unwritten;
  if (counts.damaged > 0) {
    report.failure = kMembersDamaged;
  } else if (counts.unwritten > 0) {
    report.failure = kMembersNotWritten;
  } else if (orderListFailed) {
    report.failure = kOrderListNotWritten;
  }
  report.orderListFailed = orderListFailed;
  return report;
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
  } else if (OpenOwnFolder(path, folderPath, folderLength, place) != 0) {
    report.failure = kFolderNotCreated;
  }
  if (report.failure != kNoFailure) return report;
  report = WriteMembersAndList(image, report, place);
  CloseOutputFolder(place.folder);
  return report;
}
