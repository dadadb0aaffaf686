// One extracted folder back into an archive beside it: the order list read, every listed file checked and
// measured, then the archive written under a temporary name and put in place once complete.
#include "pack_folder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "folder_paths.h"
#include "format.h"
#include "member_names.h"
#include "order_list.h"
#include "pack_report.h"
#include "platform_files.h"

namespace {

const size_t kCopyBufferSize = 1 << 20;
const size_t kTableChunkEntries = 1024;

// The folder, and its path's length for the path buffer's rule.
struct PackPlace {
  InputFolder* folder;
  size_t pathLength;
};

// The list as read, and what was found for each of its names.
struct PackPlan {
  char* listText;
  MemberName* names;
  size_t nameCount;
  uint64_t* dataSizes;
};

PackReport Failed(PackFailure failure) { return {failure, nullptr, 0, nullptr}; }

PackReport FailedAt(PackFailure failure, const MemberName& listed) {
  return {failure, listed.name, listed.nameLength, nullptr};
}

// The name as a file name below the folder; the caller has made sure it fits the path buffer.
void PutFileName(const MemberName& listed, char* fileName) {
  memcpy(fileName, listed.name, listed.nameLength);
  fileName[listed.nameLength] = 0;
}

PackReport ReadOrderList(const PackPlace& place, PackPlan& plan) {
  InputFile* file = nullptr;
  uint64_t listSize = 0;
  if (OpenInputFile(place.folder, kOrderListName, &file, &listSize) != kInputOpened) return Failed(kNoOrderList);
  plan.listText = listSize < SIZE_MAX ? static_cast<char*>(malloc(static_cast<size_t>(listSize) + 1)) : nullptr;
  int readFailed = plan.listText == nullptr || ReadInputFile(file, plan.listText, listSize) != 0;
  CloseInputFile(file);
  if (plan.listText == nullptr) return Failed(kPackOutOfMemory);
  if (readFailed) return FailedAt(kCouldNotRead, {kOrderListName, kOrderListNameLength});
  ListResult split = SplitOrderList(plan.listText, static_cast<size_t>(listSize), &plan.names, &plan.nameCount);
  if (split == kListNotPlainText) return Failed(kNotAPlainList);
  return Failed(split == kListRead ? kPacked : kPackOutOfMemory);
}

// One listed name judged as the extractor judges it, and its file checked and measured without opening it.
PackReport MeasureMember(const PackPlace& place, const MemberName& listed, bool windowsNames, uint64_t* dataSize) {
  if (listed.nameLength == 0) return Failed(kPacked);  // an entry with an empty name and no data
  if (listed.nameLength > kNameFieldSize) return FailedAt(kNameTooLong, listed);
  if (JudgeMemberName(listed.name, listed.nameLength, windowsNames) != kNameSafe)
    return FailedAt(kMayNotBePacked, listed);
  if (!FitsPathBuffer(place.pathLength, listed.nameLength)) return FailedAt(kCouldNotRead, listed);
  char fileName[kPathBufferSize];
  PutFileName(listed, fileName);
  InputResult found = MeasureInputFile(place.folder, fileName, dataSize);
  if (found == kInputThroughLink) return FailedAt(kMayNotBePacked, listed);
  if (found == kInputUnreadable) return FailedAt(kCouldNotRead, listed);
  return Failed(kPacked);
}

PackReport MeasureMembers(const PackPlace& place, PackPlan& plan) {
  plan.dataSizes = static_cast<uint64_t*>(calloc(plan.nameCount > 0 ? plan.nameCount : 1, sizeof(uint64_t)));
  if (plan.dataSizes == nullptr) return Failed(kPackOutOfMemory);
  bool windowsNames = UsesWindowsNames();
  for (size_t index = 0; index < plan.nameCount; ++index) {
    PackReport measured = MeasureMember(place, plan.names[index], windowsNames, &plan.dataSizes[index]);
    if (measured.failure != kPacked) return measured;
  }
  return Failed(kPacked);
}

PackFailure WriteTable(OutputFile* archive, const PackPlan& plan) {
  char* chunk = static_cast<char*>(malloc(kTableChunkEntries * kEntrySize));
  if (chunk == nullptr) return kPackOutOfMemory;
  uint64_t dataOffset = kHeaderSize + static_cast<uint64_t>(plan.nameCount) * kEntrySize;
  int failed = 0;
  for (size_t start = 0; start < plan.nameCount && failed == 0; start += kTableChunkEntries) {
    size_t count = plan.nameCount - start < kTableChunkEntries ? plan.nameCount - start : kTableChunkEntries;
    LayOutTablePiece(plan.names, plan.dataSizes, start, count, &dataOffset, chunk);
    failed = WriteOutputFile(archive, chunk, count * kEntrySize);
  }
  free(chunk);
  return failed == 0 ? kPacked : kCouldNotWriteArchive;
}

// Each member's bytes, read again and copied whole; a file that changed size since it was measured fails.
PackFailure CopyMember(const PackPlace& place, const MemberName& listed, uint64_t dataSize, char* buffer,
                       OutputFile* archive) {
  if (listed.nameLength == 0) return kPacked;
  char fileName[kPathBufferSize];
  PutFileName(listed, fileName);
  InputFile* file = nullptr;
  uint64_t fileSize = 0;
  if (OpenInputFile(place.folder, fileName, &file, &fileSize) != kInputOpened) return kCouldNotRead;
  PackFailure result = fileSize == dataSize ? kPacked : kCouldNotRead;
  for (uint64_t left = dataSize; left > 0 && result == kPacked;) {
    uint64_t piece = left < kCopyBufferSize ? left : kCopyBufferSize;
    if (ReadInputFile(file, buffer, piece) != 0) result = kCouldNotRead;
    if (result == kPacked && WriteOutputFile(archive, buffer, piece) != 0) result = kCouldNotWriteArchive;
    left -= piece;
  }
  CloseInputFile(file);
  return result;
}

// Header, table and data into the new archive; says what failed.
PackReport WriteArchiveContents(const PackPlace& place, const PackPlan& plan, OutputFile* archive) {
  char header[kHeaderSize];
  LayOutHeader(static_cast<uint32_t>(plan.nameCount), header);
  if (WriteOutputFile(archive, header, sizeof header) != 0) return Failed(kCouldNotWriteArchive);
  PackFailure written = WriteTable(archive, plan);
  if (written != kPacked) return Failed(written);
  char* buffer = static_cast<char*>(malloc(kCopyBufferSize));
  if (buffer == nullptr) return Failed(kPackOutOfMemory);
  for (size_t index = 0; index < plan.nameCount; ++index) {
    written = CopyMember(place, plan.names[index], plan.dataSizes[index], buffer, archive);
    if (written == kPacked) continue;
    free(buffer);
    return written == kCouldNotRead ? FailedAt(kCouldNotRead, plan.names[index]) : Failed(written);
  }
  free(buffer);
  return Failed(kPacked);
}

PackReport WriteArchive(const PackPlace& place, const PackPlan& plan, const char* archivePath) {
  OutputFile* archive = nullptr;
  if (CreateArchiveFile(archivePath, &archive) != kFileCreated) return Failed(kCouldNotWriteArchive);
  PackReport report = WriteArchiveContents(place, plan, archive);
  if (report.failure != kPacked) {
    AbandonOutputFile(archive);
    return report;
  }
  bool keptEarlier = false;
  if (FinishOutputFileKeepingEarlier(archive, &keptEarlier) != 0) return Failed(kCouldNotWriteArchive);
  if (keptEarlier) report.keptArchiveName = BaseName(archivePath, UsesWindowsNames());
  return report;
}

PackReport PackOpenFolder(const PackPlace& place, PackPlan& plan, const char* archivePath) {
  PackReport report = ReadOrderList(place, plan);
  if (report.failure == kPacked) report = MeasureMembers(place, plan);
  uint64_t archiveSize = 0;
  if (report.failure == kPacked && ArchiveSize(plan.dataSizes, plan.nameCount, &archiveSize) != 0) {
    report = Failed(kArchiveTooBig);
  }
  if (report.failure == kPacked) report = WriteArchive(place, plan, archivePath);
  return report;
}

}  // namespace

int PackFolder(const char* givenPath) {
  size_t folderLength = TrimmedLength(givenPath, UsesWindowsNames());
  char folderPath[kPathBufferSize];
  char archivePath[kPathBufferSize];
  PackPlan plan = {};
  PackPlace place = {};
  PackReport report = Failed(kPacked);
  if (folderLength == 0) {
    report = Failed(kNotAFolder);
  } else if (!FitsPathBuffer(folderLength, kOrderListNameLength)) {
    report = Failed(kPathTooLong);  // also leaves room for ".one"
  } else {
    memcpy(folderPath, givenPath, folderLength);
    folderPath[folderLength] = 0;
    memcpy(archivePath, folderPath, folderLength);
    memcpy(archivePath + folderLength, ".one", sizeof ".one");
    if (OpenInputFolder(folderPath, &place.folder) != 0) report = Failed(kNotAFolder);
  }
  if (place.folder != nullptr) {
    place.pathLength = folderLength;
    report = PackOpenFolder(place, plan, archivePath);
    CloseInputFolder(place.folder);
  }
  PrintPackReport(report);  // before the plan goes: a name in the report points into the list
  free(plan.dataSizes);
  free(plan.names);
  free(plan.listText);
  return report.failure == kPacked ? 0 : 1;
}
