// The extraction phase: the output folder beside the archive, one file per member written straight out
// of the image, and the order list last.
#include <cstdlib>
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
  size_t namePosition;
  char path[kPathBufferSize];
};

// The order list, gathered in memory while the members are written and written last, so that no member
// can land on it under any name the volume takes for its own.
struct OrderList {
  char* lines;  // null when its memory could not be had
  size_t filled;
  size_t capacity;
};

// What went wrong for one archive, told in a single line at its end.
struct ExtractionReport {
  uint32_t entryCount;
  uint32_t damagedMembers;
  uint32_t unwrittenMembers;
  bool orderListFailed;
};

enum MemberResult { kMemberWritten, kMemberPassedOver, kMemberNotWritten };

// The bytes the order list will take: every listed name and its CR LF.
size_t OrderListSize(const char* image, int32_t imageSize, uint32_t listedEntries) {
  size_t size = 0;
  for (uint32_t entryIndex = 0; entryIndex < listedEntries; ++entryIndex) {
    ArchiveEntry entry = {};
    if (ReadEntry(image, imageSize, entryIndex, &entry) == 0) size += entry.nameLength + 2;
  }
  return size;
}

void AppendOrderListLine(OrderList& orderList, const char* name, size_t nameLength) {
  if (orderList.lines == nullptr || orderList.filled + nameLength + 2 > orderList.capacity) return;
  memcpy(orderList.lines + orderList.filled, name, nameLength);
  orderList.lines[orderList.filled + nameLength] = '\r';
  orderList.lines[orderList.filled + nameLength + 1] = '\n';
  orderList.filled += nameLength + 2;
}

// Puts `name` after the folder path and starts that file; the caller has made sure it fits.
CreateResult CreateFolderFile(OutputFolder& folder, const char* name, size_t nameLength, FileHandle* file) {
  memcpy(folder.path + folder.namePosition, name, nameLength);
  folder.path[folder.namePosition + nameLength] = 0;
  return CreateOutputFile(folder.handle, folder.path, folder.namePosition, file);
}

// Writes one whole file at `name`, or leaves what stood there as it was.
MemberResult WriteFolderFile(OutputFolder& folder, const char* name, size_t nameLength, const char* bytes,
                             uint64_t byteCount) {
  if (folder.namePosition + nameLength + 1 > kPathBufferSize) return kMemberNotWritten;
  FileHandle file = 0;
  CreateResult created = CreateFolderFile(folder, name, nameLength, &file);
  if (created == kFilePassedOver) return kMemberPassedOver;
  if (created != kFileCreated) return kMemberNotWritten;
  if (WriteOutputFile(file, bytes, byteCount) != 0) {
    AbandonOutputFile(file);
    return kMemberNotWritten;
  }
  return FinishOutputFile(file) == 0 ? kMemberWritten : kMemberNotWritten;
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
    MemberResult result =
        WriteFolderFile(folder, entry.name, entry.nameLength, image + entry.dataOffset, entry.dataSize);
    if (result == kMemberNotWritten) ++report.unwrittenMembers;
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

// The cut must leave a folder of its own: not the archive itself (a path without a '.'), and not a last
// component that the system reads as the folder above or the one the archive lies in.
bool NamesOwnFolder(const char* path, const char* folderPath, size_t folderLength) {
  if (path[folderLength] == 0) return false;
  bool windowsNames = UsesWindowsNames();
  size_t componentStart = folderLength;
  while (componentStart > 0 && folderPath[componentStart - 1] != '/' &&
         !(windowsNames && folderPath[componentStart - 1] == '\\')) {
    --componentStart;
  }
  return IsFolderName(folderPath + componentStart, folderLength - componentStart, windowsNames);
}

// Makes the folder if it is missing, and opens it; a link or anything but a folder there fails.
int OpenOwnFolder(const char* path, OutputFolder& folder, size_t folderLength) {
  if (!NamesOwnFolder(path, folder.path, folderLength)) return 1;
  MakeFolder(folder.path);
  if (OpenOutputFolder(folder.path, &folder.handle) != 0) return 1;
  folder.path[folderLength] = '/';
  folder.namePosition = folderLength + 1;
  return 0;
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
      folderLength + 1 + kOrderListNameLength + 1 > kPathBufferSize) {
    FreeChar(image, imageSize);
    printf("    Error: Path is too long\n");
    return;
  }
  if (OpenOwnFolder(path, folder, folderLength) != 0) {
    FreeChar(image, imageSize);
    printf("    Error: Could not create the output folder\n");
    return;
  }

  OrderList orderList = {};
  orderList.capacity = OrderListSize(image, imageSize, listedEntries);
  orderList.lines = static_cast<char*>(malloc(orderList.capacity > 0 ? orderList.capacity : 1));
  ExtractEntries(image, imageSize, listedEntries, folder, orderList, report);
  report.damagedMembers += report.entryCount - listedEntries;
  FreeChar(image, imageSize);

  report.orderListFailed =
      orderList.lines == nullptr || WriteFolderFile(folder, kOrderListName, kOrderListNameLength, orderList.lines,
                                                    orderList.filled) != kMemberWritten;
  free(orderList.lines);
  CloseOutputFolder(folder.handle);
  PrintExtractionReport(report);
}
