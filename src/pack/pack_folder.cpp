// One extracted folder back into an archive beside it: the order list read, every listed file checked and
// measured, then the archive written under a temporary name and put in place once complete.
#include "pack_folder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive.h"
#include "format.h"
#include "member_names.h"
#include "pack_list.h"
#include "platform.h"

namespace {

const size_t kOrderListNameLength = sizeof kOrderListName - 1;
const size_t kCopyBufferSize = 1 << 20;
const size_t kTableChunkEntries = 1024;

// The folder, and a path buffer that names one of its files: the folder path, "/", a name.
struct PackFolderPath {
  FolderHandle handle;
  size_t namePosition;
  char path[kPathBufferSize];
};

// The list as read, and what was found for each of its names.
struct PackPlan {
  char* listText;
  ListedName* names;
  size_t nameCount;
  uint64_t* dataSizes;
};

void PrintNameError(const char* before, const ListedName& listed, const char* after) {
  printf("    Error: %s", before);
  fwrite(listed.name, 1, listed.nameLength, stdout);
  printf("%s\n", after);
}

bool IsSeparator(char character) { return character == '/' || (UsesWindowsNames() && character == '\\'); }

// Copies the folder path without its trailing separators; fails when nothing is left or it does not fit
// with room for ".one".
int TrimFolderPath(const char* givenPath, char* folderPath, size_t* folderLength) {
  size_t length = strlen(givenPath);
  while (length > 0 && IsSeparator(givenPath[length - 1])) --length;
  if (length == 0 || length + sizeof ".one" > kPathBufferSize) return 1;
  memcpy(folderPath, givenPath, length);
  folderPath[length] = 0;
  *folderLength = length;
  return 0;
}

// Puts `name` after the folder path; the caller has made sure it fits the path buffer.
void PutName(PackFolderPath& folder, const char* name, size_t nameLength) {
  memcpy(folder.path + folder.namePosition, name, nameLength);
  folder.path[folder.namePosition + nameLength] = 0;
}

InputResult OpenListedFile(PackFolderPath& folder, const char* name, size_t nameLength, FileHandle* file,
                           uint64_t* fileSize) {
  PutName(folder, name, nameLength);
  return OpenInputFile(folder.handle, folder.path, folder.namePosition, file, fileSize);
}

int ReadOrderList(PackFolderPath& folder, PackPlan& plan) {
  if (folder.namePosition + kOrderListNameLength + 1 > kPathBufferSize) {
    printf("    Error: No 00_OrderList.txt in this folder\n");
    return 1;
  }
  FileHandle file = 0;
  uint64_t listSize = 0;
  InputResult opened = OpenListedFile(folder, kOrderListName, kOrderListNameLength, &file, &listSize);
  if (opened != kInputOpened) {
    printf("    Error: No 00_OrderList.txt in this folder\n");
    return 1;
  }
  plan.listText = listSize < SIZE_MAX ? static_cast<char*>(malloc(static_cast<size_t>(listSize) + 1)) : nullptr;
  int readFailed = plan.listText == nullptr || ReadInputFile(file, plan.listText, listSize) != 0;
  CloseInputFile(file);
  if (readFailed) {
    printf("    Error: Could not read 00_OrderList.txt\n");
    return 1;
  }
  ListResult split = SplitOrderList(plan.listText, static_cast<size_t>(listSize), &plan.names, &plan.nameCount);
  if (split == kListNotPlainText) printf("    Error: 00_OrderList.txt is not a plain text list\n");
  if (split == kListNoMemory) printf("    Error: Could not read 00_OrderList.txt\n");
  return split == kListRead ? 0 : 1;
}

// Every listed name judged as the extractor judges it, and its file opened, checked and measured.
int MeasureMembers(PackFolderPath& folder, PackPlan& plan) {
  plan.dataSizes = static_cast<uint64_t*>(calloc(plan.nameCount > 0 ? plan.nameCount : 1, sizeof(uint64_t)));
  if (plan.dataSizes == nullptr) {
    printf("    Error: Could not read 00_OrderList.txt\n");
    return 1;
  }
  bool windowsNames = UsesWindowsNames();
  for (size_t index = 0; index < plan.nameCount; ++index) {
    const ListedName& listed = plan.names[index];
    if (listed.nameLength == 0) continue;  // an entry with an empty name and no data
    if (listed.nameLength > kNameFieldSize) {
      PrintNameError("", listed, " is longer than 56 bytes");
      return 1;
    }
    if (JudgeMemberName(listed.name, listed.nameLength, windowsNames) != kNameSafe) {
      PrintNameError("", listed, " may not be packed");
      return 1;
    }
    if (folder.namePosition + listed.nameLength + 1 > kPathBufferSize) {
      PrintNameError("Could not read ", listed, "");
      return 1;
    }
    PutName(folder, listed.name, listed.nameLength);
    InputResult found = MeasureInputFile(folder.handle, folder.path, folder.namePosition, &plan.dataSizes[index]);
    if (found == kInputThroughLink) PrintNameError("", listed, " may not be packed");
    if (found == kInputUnreadable) PrintNameError("Could not read ", listed, "");
    if (found != kInputOpened) return 1;
  }
  return 0;
}

int WriteTable(FileHandle archive, const PackPlan& plan) {
  char* chunk = static_cast<char*>(malloc(kTableChunkEntries * kEntrySize));
  if (chunk == nullptr) return 1;
  uint64_t dataOffset = kHeaderSize + static_cast<uint64_t>(plan.nameCount) * kEntrySize;
  int failed = 0;
  for (size_t start = 0; start < plan.nameCount && failed == 0; start += kTableChunkEntries) {
    size_t count = plan.nameCount - start < kTableChunkEntries ? plan.nameCount - start : kTableChunkEntries;
    LayOutTablePiece(plan.names, plan.dataSizes, start, count, &dataOffset, chunk);
    failed = WriteOutputFile(archive, chunk, count * kEntrySize);
  }
  free(chunk);
  return failed;
}

enum CopyResult { kCopied, kReadFailed, kWriteFailed };

// Each member's bytes, read again and copied whole; a file that changed size since it was measured fails.
CopyResult CopyMember(PackFolderPath& folder, const ListedName& listed, uint64_t dataSize, char* buffer,
                      FileHandle archive) {
  if (listed.nameLength == 0) return kCopied;
  FileHandle file = 0;
  uint64_t fileSize = 0;
  if (OpenListedFile(folder, listed.name, listed.nameLength, &file, &fileSize) != kInputOpened) return kReadFailed;
  CopyResult result = fileSize == dataSize ? kCopied : kReadFailed;
  for (uint64_t left = dataSize; left > 0 && result == kCopied;) {
    uint64_t piece = left < kCopyBufferSize ? left : kCopyBufferSize;
    if (ReadInputFile(file, buffer, piece) != 0) result = kReadFailed;
    if (result == kCopied && WriteOutputFile(archive, buffer, piece) != 0) result = kWriteFailed;
    left -= piece;
  }
  CloseInputFile(file);
  return result;
}

// Header, table and data into the new archive; says what failed.
int WriteArchiveContents(PackFolderPath& folder, const PackPlan& plan, FileHandle archive) {
  char header[kHeaderSize];
  LayOutHeader(static_cast<uint32_t>(plan.nameCount), header);
  char* buffer = static_cast<char*>(malloc(kCopyBufferSize));
  if (buffer == nullptr || WriteOutputFile(archive, header, sizeof header) != 0 || WriteTable(archive, plan) != 0) {
    free(buffer);
    printf("    Error: Could not write the archive\n");
    return 1;
  }
  CopyResult result = kCopied;
  size_t index = 0;
  for (; index < plan.nameCount && result == kCopied; ++index) {
    result = CopyMember(folder, plan.names[index], plan.dataSizes[index], buffer, archive);
  }
  free(buffer);
  if (result == kReadFailed) PrintNameError("Could not read ", plan.names[index - 1], "");
  if (result == kWriteFailed) printf("    Error: Could not write the archive\n");
  return result == kCopied ? 0 : 1;
}

const char* BaseName(const char* path) {
  const char* name = path;
  for (const char* position = path; *position != 0; ++position) {
    if (IsSeparator(*position)) name = position + 1;
  }
  return name;
}

int WriteArchive(PackFolderPath& folder, const PackPlan& plan, const char* folderPath) {
  char archivePath[kPathBufferSize];
  size_t folderLength = strlen(folderPath);  // TrimFolderPath left room for ".one"
  memcpy(archivePath, folderPath, folderLength);
  memcpy(archivePath + folderLength, ".one", sizeof ".one");
  FileHandle archive = 0;
  if (CreateArchiveFile(archivePath, &archive) != kFileCreated) {
    printf("    Error: Could not write the archive\n");
    return 1;
  }
  if (WriteArchiveContents(folder, plan, archive) != 0) {
    AbandonOutputFile(archive);
    return 1;
  }
  bool keptEarlier = false;
  if (FinishOutputFileKeepingEarlier(archive, &keptEarlier) != 0) {
    printf("    Error: Could not write the archive\n");
    return 1;
  }
  if (keptEarlier) printf("    Kept the earlier archive as %s.bak\n", BaseName(archivePath));
  return 0;
}

int PackOpenFolder(PackFolderPath& folder, const char* folderPath) {
  PackPlan plan = {};
  int failed = ReadOrderList(folder, plan) != 0 || MeasureMembers(folder, plan) != 0;
  uint64_t archiveSize = 0;
  if (!failed && ArchiveSize(plan.dataSizes, plan.nameCount, &archiveSize) != 0) {
    printf("    Error: The archive would be too big for the extractor\n");
    failed = 1;
  }
  if (!failed) failed = WriteArchive(folder, plan, folderPath);
  free(plan.dataSizes);
  free(plan.names);
  free(plan.listText);
  return failed;
}

}  // namespace

int PackFolder(const char* givenPath) {
  PackFolderPath folder;
  size_t folderLength = 0;
  if (TrimFolderPath(givenPath, folder.path, &folderLength) != 0 || OpenFolder(folder.path, &folder.handle) != 0) {
    printf("    Error: Not a folder\n");
    return 1;
  }
  char folderPath[kPathBufferSize];
  memcpy(folderPath, folder.path, folderLength + 1);
  folder.path[folderLength] = '/';
  folder.namePosition = folderLength + 1;
  int failed = PackOpenFolder(folder, folderPath);
  CloseOutputFolder(folder.handle);
  return failed;
}
