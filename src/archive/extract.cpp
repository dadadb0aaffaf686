// The extraction phase: the output folder beside the archive, the order list, and one file per member
// written straight out of the image.
#include <cstring>

#include "archive.h"
#include "format.h"
#include "member_names.h"
#include "platform.h"

namespace {

const size_t kOrderListNameLength = sizeof kOrderListName - 1;

// The output folder, and the path buffer that names one of its files: the folder path, "/", a name.
struct OutputFolder {
  FolderHandle handle;
  bool isOpen;
  size_t namePosition;
  char path[kPathBufferSize];
};

// The order list is gathered here and written in large pieces rather than line by line.
struct OrderList {
  FileHandle file;
  bool isOpen;
  bool failed;
  size_t filled;
  char pending[64 * 1024];
};

// What went wrong for one archive, told in a single line at its end.
struct ExtractionReport {
  uint32_t entryCount;
  uint32_t damagedMembers;
  uint32_t unwrittenMembers;
  bool orderListFailed;
};

enum MemberResult { kMemberWritten, kMemberNotCreated, kMemberIncomplete };

size_t LongestListedName(const char* image, int32_t imageSize, uint32_t listedEntries) {
  size_t longest = kOrderListNameLength;
  for (uint32_t entryIndex = 0; entryIndex < listedEntries; ++entryIndex) {
    ArchiveEntry entry = {};
    if (ReadEntry(image, imageSize, entryIndex, &entry) == 0 && entry.nameLength > longest) longest = entry.nameLength;
  }
  return longest;
}

void FlushOrderList(OrderList& orderList) {
  if (orderList.isOpen && !orderList.failed && orderList.filled > 0) {
    orderList.failed = WriteOutputFile(orderList.file, orderList.pending, orderList.filled) != 0;
  }
  orderList.filled = 0;
}

void AppendOrderListLine(OrderList& orderList, const char* name, size_t nameLength) {
  if (!orderList.isOpen) return;
  if (orderList.filled + nameLength + 2 > sizeof orderList.pending) FlushOrderList(orderList);
  memcpy(orderList.pending + orderList.filled, name, nameLength);
  orderList.pending[orderList.filled + nameLength] = '\r';
  orderList.pending[orderList.filled + nameLength + 1] = '\n';
  orderList.filled += nameLength + 2;
}

void CloseOrderList(OrderList& orderList) {
  if (!orderList.isOpen) return;
  FlushOrderList(orderList);
  if (CloseOutputFile(orderList.file) != 0) orderList.failed = true;
  orderList.isOpen = false;
}

// Puts `name` after the folder path and creates that file; the caller has made sure it fits.
int CreateFolderFile(OutputFolder& folder, const char* name, size_t nameLength, FileHandle* file) {
  if (!folder.isOpen) return 1;
  memcpy(folder.path + folder.namePosition, name, nameLength);
  folder.path[folder.namePosition + nameLength] = 0;
  return CreateOutputFile(folder.handle, folder.path, folder.namePosition, file);
}

// A member that cannot be created is passed over quietly; one cut short on the way is removed, so no
// partial file stands where the member should be.
MemberResult WriteMember(OutputFolder& folder, const ArchiveEntry& entry, const char* image) {
  FileHandle file = 0;
  if (CreateFolderFile(folder, entry.name, entry.nameLength, &file) != 0) return kMemberNotCreated;
  int writeFailed = WriteOutputFile(file, image + entry.dataOffset, entry.dataSize);
  int closeFailed = CloseOutputFile(file);
  if (writeFailed == 0 && closeFailed == 0) return kMemberWritten;
  RemoveOutputFile(folder.handle, folder.path, folder.namePosition);
  return kMemberIncomplete;
}

void ExtractEntries(const char* image, int32_t imageSize, uint32_t listedEntries, OutputFolder& folder,
                    OrderList& orderList, ExtractionReport& report) {
  bool windowsNames = UsesWindowsNames();
  for (uint32_t entryIndex = 0; entryIndex < listedEntries; ++entryIndex) {
    ArchiveEntry entry = {};
    if (ReadEntry(image, imageSize, entryIndex, &entry) != 0) break;
    AppendOrderListLine(orderList, entry.name, entry.nameLength);
    if (!entry.dataInImage) {
      ++report.damagedMembers;
      continue;
    }
    if (JudgeMemberName(entry.name, entry.nameLength, windowsNames) != kNameSafe) continue;
    if (WriteMember(folder, entry, image) == kMemberIncomplete) ++report.unwrittenMembers;
  }
}

void PrintExtractionReport(const ExtractionReport& report) {
  uint32_t missing = report.damagedMembers + report.unwrittenMembers;
  if (report.damagedMembers > 0) {
    printf("    Error: Archive is damaged: %u of %u members were not extracted\n", missing, report.entryCount);
  } else if (report.unwrittenMembers > 0) {
    printf("    Error: %u of %u members could not be written in full\n", missing, report.entryCount);
  } else if (report.orderListFailed) {
    printf("    Error: The order list could not be written in full\n");
  }
}

}  // namespace

int CutFolderPath(const char* path, char* pathBuffer, size_t* folderLength) {
  size_t lastDot = 0;
  size_t position = 0;
  for (; path[position] != 0; ++position) {
    if (position + 1 >= kPathBufferSize) return 1;
    pathBuffer[position] = path[position];
    if (path[position] == '.') lastDot = position;
  }
  pathBuffer[position] = 0;
  if (lastDot != 0) {
    pathBuffer[lastDot] = 0;
    position = lastDot;
  }
  *folderLength = position;
  return 0;
}

void ExtractImage(const char* path, char*& image, int32_t& imageSize) {
  ExtractionReport report = {};
  OutputFolder folder;
  size_t folderLength = 0;
  if (ReadEntryCount(image, imageSize, &report.entryCount) != 0) {
    FreeChar(image, imageSize);
    printf("    Error: Archive is damaged: it ends inside its header\n");
    return;
  }
  uint32_t listedEntries = CountListedEntries(imageSize, report.entryCount);
  if (CutFolderPath(path, folder.path, &folderLength) != 0 ||
      folderLength + 1 + LongestListedName(image, imageSize, listedEntries) + 1 > kPathBufferSize) {
    FreeChar(image, imageSize);
    printf("    Error: Path is too long\n");
    return;
  }
  MakeFolder(folder.path);
  folder.isOpen = OpenOutputFolder(folder.path, &folder.handle) == 0;
  folder.path[folderLength] = '/';
  folder.namePosition = folderLength + 1;

  OrderList orderList;
  orderList.isOpen = CreateFolderFile(folder, kOrderListName, kOrderListNameLength, &orderList.file) == 0;
  orderList.failed = false;
  orderList.filled = 0;

  ExtractEntries(image, imageSize, listedEntries, folder, orderList, report);
  report.damagedMembers += report.entryCount - listedEntries;

  FreeChar(image, imageSize);
  CloseOrderList(orderList);
  report.orderListFailed = orderList.failed;
  if (folder.isOpen) CloseOutputFolder(folder.handle);
  PrintExtractionReport(report);
}
