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

// The list as read, and what was found for each of its lines.
struct PackPlan {
  char* listText;
  MemberName* listed;  // the list's lines
  size_t nameCount;
  bool listIsUtf8;    // it starts with a UTF-8 byte-order mark
  MemberName* names;  // what each entry's name field holds
  bool* foundAsUtf8;  // the line's file was found by the line read as UTF-8 text
  char* utf8Names;    // the code page's bytes of those, kNameFieldSize each
  uint64_t* dataSizes;
  FileIdentity listIdentity;
  FileIdentity* readFiles;  // every file the pack read, the list itself first
  size_t readCount;
};

PackReport Failed(PackFailure failure) { return {failure, nullptr, 0, kNoEarlierFile, nullptr, nullptr, 0}; }

PackReport FailedAt(PackFailure failure, const MemberName& listed) {
  return {failure, listed.name, listed.nameLength, kNoEarlierFile, nullptr, nullptr, 0};
}

// The file name of a line its file was found by: read as a member name, or as UTF-8 text.
int LineFileName(const MemberName& listed, bool asUtf8, char* fileName) {
  if (!asUtf8) return MemberNameToFileName(listed.name, listed.nameLength, fileName, kPathBufferSize);
  if (listed.nameLength >= kPathBufferSize || !IsUtf8(listed.name, listed.nameLength)) return 1;
  memcpy(fileName, listed.name, listed.nameLength);
  fileName[listed.nameLength] = 0;
  return 0;
}

PackReport ReadOrderList(const PackPlace& place, PackPlan& plan) {
  InputFile* file = nullptr;
  uint64_t listSize = 0;
  if (OpenInputFile(place.folder, kOrderListName, &file, &listSize) != kInputOpened) return Failed(kNoOrderList);
  plan.listIdentity = InputFileIdentity(file);
  plan.listText = listSize < SIZE_MAX ? static_cast<char*>(malloc(static_cast<size_t>(listSize) + 1)) : nullptr;
  int readFailed = plan.listText == nullptr || ReadInputFile(file, plan.listText, listSize) != 0;
  CloseInputFile(file);
  if (plan.listText == nullptr) return Failed(kPackOutOfMemory);
  if (readFailed) return FailedAt(kCouldNotRead, {kOrderListName, kOrderListNameLength});
  plan.listIsUtf8 = StartsWithUtf8ByteOrderMark(plan.listText, static_cast<size_t>(listSize));
  ListResult split = SplitOrderList(plan.listText, static_cast<size_t>(listSize), &plan.listed, &plan.nameCount);
  if (split == kListNotPlainText) return Failed(kNotAPlainList);
  return Failed(split == kListRead ? kPacked : kPackOutOfMemory);
}

enum LineResult {
  kLineFound,
  kLineNotFound,    // this reading finds no file; another may
  kLineNotThisWay,  // the line cannot be read so: not valid UTF-8, or not in the code page
  kLineRefused,     // refused whichever way it is read
};

// Finds the line's file by one reading of it, judged as the extractor judges names; yields the report, and
// whether another reading may still find it.
LineResult FindLineFile(const PackPlace& place, PackPlan& plan, size_t index, bool asUtf8, bool windowsNames,
                        PackReport* report) {
  const MemberName& listed = plan.listed[index];
  char fileName[kPathBufferSize];
  *report = FailedAt(kNameTooLong, listed);
  if (!asUtf8 && listed.nameLength > kNameFieldSize) return kLineNotFound;
  if (LineFileName(listed, asUtf8, fileName) != 0) return kLineNotThisWay;
  *report = FailedAt(kMayNotBePacked, listed);
  if (JudgeMemberName(fileName, strlen(fileName), windowsNames) != kNameSafe) return kLineRefused;
  // The archive holds the name as the extractor will read it, and the extractor's path rule judges that.
  char converted[kPathBufferSize];
  size_t convertedLength = listed.nameLength;
  bool notConverted = asUtf8 && FileNameToMemberName(fileName, converted, sizeof converted, &convertedLength) != 0;
  *report = FailedAt(kCouldNotRead, listed);
  if (!FitsPathBuffer(place.pathLength, notConverted ? listed.nameLength : convertedLength)) return kLineRefused;
  InputResult found = MeasureInputFile(place.folder, fileName, &plan.dataSizes[index]);
  if (found == kInputThroughLink) *report = FailedAt(kMayNotBePacked, listed);
  if (found != kInputOpened) return found == kInputThroughLink ? kLineRefused : kLineNotFound;
  plan.names[index] = listed;
  plan.foundAsUtf8[index] = asUtf8;
  if (asUtf8) {
    char* inArchive = plan.utf8Names + index * kNameFieldSize;
    if (notConverted) {
      *report = FailedAt(kMayNotBePacked, listed);
      return kLineRefused;
    }
    *report = FailedAt(kNameTooLong, listed);
    if (convertedLength > kNameFieldSize) return kLineRefused;
    memcpy(inArchive, converted, convertedLength);
    plan.names[index] = {inArchive, convertedLength};
  }
  *report = Failed(kPacked);
  return kLineFound;
}

// One line's file, found and measured without opening it: by the line read as a member name, and where
// that finds none, as UTF-8 text, which is what an editor may have saved (after a UTF-8 byte-order
// mark, UTF-8 first). Where neither finds it, the first reading says why.
PackReport MeasureMember(const PackPlace& place, PackPlan& plan, size_t index, bool windowsNames) {
  if (plan.listed[index].nameLength == 0) {  // an entry with an empty name and no data
    plan.names[index] = plan.listed[index];
    return Failed(kPacked);
  }
  PackReport first = FailedAt(kMayNotBePacked, plan.listed[index]);  // for a line neither way can read
  bool firstSet = false;
  for (int reading = 0; reading < 2; ++reading) {
    bool asUtf8 = (reading == 0) == plan.listIsUtf8;
    PackReport report = Failed(kPacked);
    LineResult result = FindLineFile(place, plan, index, asUtf8, windowsNames, &report);
    if (result == kLineFound || result == kLineRefused) return report;
    if (result == kLineNotFound && !firstSet) {
      first = report;
      firstSet = true;
    }
  }
  return first;
}

PackReport MeasureMembers(const PackPlace& place, PackPlan& plan) {
  size_t count = plan.nameCount > 0 ? plan.nameCount : 1;
  plan.dataSizes = static_cast<uint64_t*>(calloc(count, sizeof(uint64_t)));
  plan.names = static_cast<MemberName*>(calloc(count, sizeof(MemberName)));
  plan.foundAsUtf8 = static_cast<bool*>(calloc(count, sizeof(bool)));
  plan.utf8Names = static_cast<char*>(malloc(count * kNameFieldSize));
  plan.readFiles = static_cast<FileIdentity*>(malloc((count + 1) * sizeof(FileIdentity)));
  if (plan.dataSizes == nullptr || plan.names == nullptr || plan.foundAsUtf8 == nullptr || plan.utf8Names == nullptr ||
      plan.readFiles == nullptr) {
    return Failed(kPackOutOfMemory);
  }
  plan.readFiles[plan.readCount++] = plan.listIdentity;
  bool windowsNames = UsesWindowsNames();
  for (size_t index = 0; index < plan.nameCount; ++index) {
    PackReport measured = MeasureMember(place, plan, index, windowsNames);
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
PackFailure CopyMember(const PackPlace& place, PackPlan& plan, size_t index, char* buffer, OutputFile* archive) {
  const MemberName& listed = plan.listed[index];
  uint64_t dataSize = plan.dataSizes[index];
  if (listed.nameLength == 0) return kPacked;
  char fileName[kPathBufferSize];
  if (LineFileName(listed, plan.foundAsUtf8[index], fileName) != 0) return kCouldNotRead;
  InputFile* file = nullptr;
  uint64_t fileSize = 0;
  if (OpenInputFile(place.folder, fileName, &file, &fileSize) != kInputOpened) return kCouldNotRead;
  plan.readFiles[plan.readCount++] = InputFileIdentity(file);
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
PackReport WriteArchiveContents(const PackPlace& place, PackPlan& plan, OutputFile* archive) {
  char header[kHeaderSize];
  LayOutHeader(static_cast<uint32_t>(plan.nameCount), header);
  if (WriteOutputFile(archive, header, sizeof header) != 0) return Failed(kCouldNotWriteArchive);
  PackFailure written = WriteTable(archive, plan);
  if (written != kPacked) return Failed(written);
  char* buffer = static_cast<char*>(malloc(kCopyBufferSize));
  if (buffer == nullptr) return Failed(kPackOutOfMemory);
  for (size_t index = 0; index < plan.nameCount; ++index) {
    written = CopyMember(place, plan, index, buffer, archive);
    if (written == kPacked) continue;
    free(buffer);
    return written == kCouldNotRead ? FailedAt(kCouldNotRead, plan.listed[index]) : Failed(written);
  }
  free(buffer);
  return Failed(kPacked);
}

PackReport WriteArchive(const PackPlace& place, PackPlan& plan, const char* archivePath) {
  OutputFile* archive = nullptr;
  if (CreateArchiveFile(archivePath, &archive) != kFileCreated) return Failed(kCouldNotWriteArchive);
  PackReport report = WriteArchiveContents(place, plan, archive);
  if (report.failure != kPacked) {
    AbandonOutputFile(archive);
    return report;
  }
  EarlierFile earlier = kNoEarlierFile;
  if (FinishOutputFileKeepingEarlier(archive, &earlier) != 0) return Failed(kCouldNotWriteArchive);
  report.earlier = earlier;
  report.archiveName = BaseName(archivePath, UsesWindowsNames());
  return report;
}

int CompareIdentities(const void* left, const void* right) {
  const FileIdentity* first = static_cast<const FileIdentity*>(left);
  const FileIdentity* second = static_cast<const FileIdentity*>(right);
  if (first->volume != second->volume) return first->volume < second->volume ? -1 : 1;
  if (first->index != second->index) return first->index < second->index ? -1 : 1;
  return 0;
}

int CompareNames(const void* left, const void* right) {
  return strcmp(*static_cast<char* const*>(left), *static_cast<char* const*>(right));
}

// The files below the folder that the pack did not read, as the walk finds them.
struct UnlistedFiles {
  const PackPlan* plan;
  char** names;
  size_t count;
  size_t capacity;
};

void NoteUnlistedFile(void* context, const char* name, FileIdentity identity) {
  UnlistedFiles* unlisted = static_cast<UnlistedFiles*>(context);
  const PackPlan& plan = *unlisted->plan;
  if (bsearch(&identity, plan.readFiles, plan.readCount, sizeof(FileIdentity), CompareIdentities) != nullptr) return;
  if (unlisted->count == unlisted->capacity) {
    size_t capacity = unlisted->capacity > 0 ? unlisted->capacity * 2 : 16;
    char** names = static_cast<char**>(realloc(unlisted->names, capacity * sizeof(char*)));
    if (names == nullptr) return;  // a notice: as far as memory allows
    unlisted->names = names;
    unlisted->capacity = capacity;
  }
  size_t length = strlen(name);
  char* copy = static_cast<char*>(malloc(length + 1));
  if (copy == nullptr) return;
  memcpy(copy, name, length + 1);
  unlisted->names[unlisted->count++] = copy;
}

// After a pack, the files the order list does not name, sorted by their bytes, for the notice.
void FindUnlistedFiles(const PackPlace& place, PackPlan& plan, PackReport& report) {
  qsort(plan.readFiles, plan.readCount, sizeof(FileIdentity), CompareIdentities);
  UnlistedFiles unlisted = {&plan, nullptr, 0, 0};
  WalkInputFolder(place.folder, NoteUnlistedFile, &unlisted);  // a folder it cannot read is left out
  if (unlisted.count > 0) qsort(unlisted.names, unlisted.count, sizeof(char*), CompareNames);
  report.unlistedNames = unlisted.names;
  report.unlistedCount = unlisted.count;
}

PackReport PackOpenFolder(const PackPlace& place, PackPlan& plan, const char* archivePath) {
  PackReport report = ReadOrderList(place, plan);
  if (report.failure == kPacked) report = MeasureMembers(place, plan);
  uint64_t archiveSize = 0;
  if (report.failure == kPacked && ArchiveSize(plan.dataSizes, plan.nameCount, &archiveSize) != 0) {
    report = Failed(kArchiveTooBig);
  }
  if (report.failure == kPacked) report = WriteArchive(place, plan, archivePath);
  if (report.failure == kPacked) FindUnlistedFiles(place, plan, report);
  return report;
}

}  // namespace

int PackFolder(const char* givenPath) {
  size_t givenLength = TrimmedLength(givenPath, UsesWindowsNames());
  char folderPath[kPathBufferSize];
  char archivePath[kPathBufferSize];
  PackPlan plan = {};
  PackPlace place = {};
  PackReport report = Failed(kPacked);
  FolderPathResult resolved = kFolderHasNoName;
  if (givenLength > 0 && FitsPathBuffer(givenLength, kOrderListNameLength)) {
    resolved = ResolveFolderPath(givenPath, folderPath, sizeof folderPath);
  } else if (givenLength > 0) {
    resolved = kFolderPathTooLong;
  }
  size_t folderLength = resolved == kFolderPathResolved ? strlen(folderPath) : 0;
  if (resolved == kFolderHasNoName) {
    report = Failed(kNotAFolder);
  } else if (resolved == kFolderPathTooLong || !FitsPathBuffer(folderLength, kOrderListNameLength)) {
    report = Failed(kPathTooLong);  // also leaves room for ".one"
  } else {
    memcpy(archivePath, folderPath, folderLength);  // beside the folder the path names
    memcpy(archivePath + folderLength, ".one", sizeof ".one");
    if (OpenInputFolder(folderPath, &place.folder) != 0) report = Failed(kNotAFolder);
  }
  if (place.folder != nullptr) {
    place.pathLength = folderLength;
    report = PackOpenFolder(place, plan, archivePath);
    CloseInputFolder(place.folder);
  }
  PrintPackReport(report);  // before the plan goes: a name in the report points into the list
  for (size_t index = 0; index < report.unlistedCount; ++index) free(report.unlistedNames[index]);
  free(report.unlistedNames);
  free(plan.readFiles);
  free(plan.dataSizes);
  free(plan.names);
  free(plan.foundAsUtf8);
  free(plan.utf8Names);
  free(plan.listed);
  free(plan.listText);
  return report.failure == kPacked ? 0 : 1;
}
