// The file system on POSIX, as platform_files.h promises it. Every file below a folder is reached from
// the folder's descriptor, one component at a time, with no link followed. The engine below the calls
// (its steps, with the same letters in files_windows.cpp):
//   A. The ways down to a file, without following a link (ways_posix).
//   B. Why a call failed, by its error; who owns what stands (ways_posix).
//   C. The new file: anonymous where the system allows it, else under a temporary name (file_engine_posix).
//   D. What stands at its name: judged by the file's rule, its mode and access list kept (file_engine_posix).
//   E. The kept copy of an archive it replaces, at ".bak" (kept_copy_posix).
//   F. The complete file takes its name (file_engine_posix).
//   G. The walk below a folder (walk_posix).
// In this file, in order (the same as files_windows.cpp):
//   1. The archive read through stdio: OpenArchiveFile, TellFileSize.
//   2. Folders by path: MakeFolder (our own stand-in for the Windows runtime's _mkdir), SomethingStandsAt,
//      ResolveFolderPath.
//   3. The output folder and its files, written through the engine.
//   4. The input folder and its files, read through the engine, and its walk.
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "file_engine_posix.h"
#include "platform_files.h"
#include "walk_posix.h"
#include "ways_posix.h"

struct OutputFolder {
  int descriptor;
};

struct InputFolder {
  int descriptor;
};

struct InputFile {
  int descriptor;
  FileIdentity identity;
};

namespace {

// Stand-in for the Windows runtime's folder creation: one level, with the permissions the umask allows.
int _mkdir(const char* folderPath) { return mkdir(folderPath, 0777) == 0 ? 0 : -1; }

// Why the folder at `folderPath` could not be opened, by the open's error and by what stands there.
OutputResult FolderFailure(const char* folderPath, int error) {
  struct stat standing;
  if (lstat(folderPath, &standing) != 0 || S_ISDIR(standing.st_mode)) return OutputFailure(error);
  return S_ISLNK(standing.st_mode) ? kOutputThroughLink : kOutputFileAtName;
}

}  // namespace

// 1. The archive read through stdio.

FILE* OpenArchiveFile(const char* path) {
  // Without blocking, so that a FIFO cannot hold the open; only a regular file is an archive to read.
  int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat opened;
  FILE* file = nullptr;
  if (fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode)) file = fdopen(descriptor, "rb");
  if (file == nullptr) close(descriptor);
  return file;
}

int TellFileSize(FILE* file, int64_t* fileSize) {
  if (fseeko(file, 0, SEEK_END) != 0) return 1;
  off_t position = ftello(file);
  if (position < 0) return 1;
  *fileSize = static_cast<int64_t>(position);
  return 0;
}

int SeekArchiveFile(FILE* file, uint64_t position) {
  return position > INT64_MAX || fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0 ? 1 : 0;
}

int ReadArchiveAt(FILE* file, uint64_t position, char* bytes, size_t byteCount) {
  if (position > INT64_MAX) return 1;
  for (size_t done = 0; done < byteCount;) {
    ssize_t got = pread(fileno(file), bytes + done, byteCount - done, static_cast<off_t>(position + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 1;
    done += static_cast<size_t>(got);
  }
  return 0;
}

// 2. Folders by path.

int MakeFolder(const char* folderPath, OutputResult* cause) {
  if (_mkdir(folderPath) == 0) return 0;
  *cause = errno == EEXIST ? kOutputDone : OutputFailure(errno);
  return 1;
}

bool SomethingStandsAt(const char* path) {
  struct stat standing;
  return lstat(path, &standing) == 0;
}

FolderPathResult ResolveFolderPath(const char* givenPath, char* folderPath, size_t capacity) {
  size_t length = strlen(givenPath);
  while (length > 0 && givenPath[length - 1] == '/') --length;
  if (length == 0) return kFolderHasNoName;
  if (length >= capacity) return kFolderPathTooLong;
  memcpy(folderPath, givenPath, length);
  folderPath[length] = 0;
  // "." and ".." name a folder only by where they stand: the archive goes beside the folder they resolve to.
  const char* lastSlash = strrchr(folderPath, '/');
  const char* last = lastSlash != nullptr ? lastSlash + 1 : folderPath;
  if (strcmp(last, ".") != 0 && strcmp(last, "..") != 0) return kFolderPathResolved;
  char* resolved = realpath(folderPath, nullptr);
  if (resolved == nullptr) return kFolderHasNoName;
  size_t resolvedLength = strlen(resolved);
  FolderPathResult result = kFolderPathResolved;
  if (strcmp(resolved, "/") == 0) {
    result = kFolderHasNoName;
  } else if (resolvedLength >= capacity) {
    result = kFolderPathTooLong;
  } else {
    memcpy(folderPath, resolved, resolvedLength + 1);
  }
  free(resolved);
  return result;
}

// 3. The output folder and its files.

OutputResult OpenOutputFolder(const char* folderPath, const char* archivePath, OutputFolder** folder) {
  (void)archivePath;  // POSIX paths have no drive-relative forms: the cut's own rules judge the spelling
  OutputFolder* opened = static_cast<OutputFolder*>(malloc(sizeof(OutputFolder)));
  if (opened == nullptr) return kOutputFailed;
  opened->descriptor = OpenFolderDescriptor(folderPath, O_NOFOLLOW);
  if (opened->descriptor < 0) {
    int openError = errno;
    free(opened);
    return FolderFailure(folderPath, openError);
  }
  if (IsOtherUsersFolderInSharedFolder(opened->descriptor, folderPath)) {
    CloseOutputFolder(opened);
    return kOutputOtherUsersFile;
  }
  *folder = opened;
  return kOutputDone;
}

void CloseOutputFolder(OutputFolder* folder) {
  close(folder->descriptor);
  free(folder);
}

bool FoldsLetterCase(OutputFolder* folder, const char* knownName) {
  return FoldsLetterCaseAt(folder->descriptor, knownName);
}

int OwnNameOf(OutputFolder*, const char*, char*, size_t) { return 1; }
int OwnNameOf(InputFolder*, const char*, char*, size_t) { return 1; }

int OutputFolderFreeSpace(OutputFolder* folder, uint64_t* freeBytes) {
  struct statvfs volume;
  if (fstatvfs(folder->descriptor, &volume) != 0) return 1;
  *freeBytes = static_cast<uint64_t>(volume.f_bavail) * static_cast<uint64_t>(volume.f_frsize);
  return 0;
}

uint64_t StandingFileSize(OutputFolder* folder, const char* name) {
  int parent = -1;
  const char* leafName = nullptr;
  if (OpenParentFolder(folder->descriptor, name, &parent, &leafName) != kWayOpened) return 0;
  struct stat standing;
  bool found = fstatat(parent, leafName, &standing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(standing.st_mode);
  if (parent != folder->descriptor) close(parent);
  return found ? static_cast<uint64_t>(standing.st_size) : 0;
}

size_t FirstMissingFolderLength(OutputFolder* folder, const char* name) {
  char prefix[1024];
  for (size_t end = 1; name[end] != 0 && end < sizeof prefix; ++end) {
    if (name[end] != '/' || name[end - 1] == '/') continue;
    memcpy(prefix, name, end);
    prefix[end] = 0;
    struct stat standing;
    if (fstatat(folder->descriptor, prefix, &standing, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? end : 0;
    if (!S_ISDIR(standing.st_mode)) return S_ISLNK(standing.st_mode) ? 0 : end;
  }
  return 0;
}

void RemoveEmptyFolder(const char* folderPath) { rmdir(folderPath); }

void RemoveLeftovers(OutputFolder* folder) {
  int descriptor = openat(folder->descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // a position of its own
  DIR* entries = descriptor >= 0 ? fdopendir(descriptor) : nullptr;
  if (entries == nullptr) {
    if (descriptor >= 0) close(descriptor);
    return;
  }
  time_t now = time(nullptr);
  for (struct dirent* entry = readdir(entries); entry != nullptr; entry = readdir(entries)) {
    LeftoverName run = {};
    struct stat standing;
    // A run of another PID namespace is not ours to ask: its PID means another process here.
    if (!IsLeftoverName(entry->d_name, &run) || run.pidNamespace != ThisRun().pidNamespace ||
        fstatat(folder->descriptor, entry->d_name, &standing, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;
    }
    bool ended = kill(static_cast<pid_t>(run.processId), 0) != 0 && errno == ESRCH;
    if (S_ISREG(standing.st_mode) && standing.st_uid == RunningUser() &&
        IsOldEnoughLeftover(static_cast<int64_t>(now - standing.st_mtime)) && ended) {
      unlinkat(folder->descriptor, entry->d_name, 0);
    }
  }
  closedir(entries);
}

namespace {

// The rule's verdict on a file of the running user's that stands at `leafName`, found by opening it for
// the read the verdict may need: the fewest calls where a rerun finds its own files. kNothingStood where
// no such regular file stands there, which the way that creates the file then judges.
StandingFile JudgeOwnStandingFile(int parent, const char* leafName, const StandingRule& rule, FileStamp* stamp) {
  int descriptor = openat(parent, leafName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return kNothingStood;
  struct stat opened;
  StandingFile verdict = kNothingStood;
  if (fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == RunningUser()) {
    if (stamp != nullptr) *stamp = StampOf(opened);
    verdict = JudgeStandingBytes(rule, static_cast<uint64_t>(opened.st_size), ReadDescriptorPiece, &descriptor);
  }
  close(descriptor);
  return verdict;
}

// The verdict on another user's regular file, which the user's own open did not take: judged as the way
// that creates the file judges it, by the file found at the name.
StandingFile JudgeOthersStandingFile(int parent, const char* leafName, const StandingRule& rule, FileStamp* stamp) {
  struct stat standing;
  if (fstatat(parent, leafName, &standing, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(standing.st_mode) ||
      IsOtherUsersFileInSharedFolder(parent, standing)) {
    return kNothingStood;
  }
  *stamp = StampOf(standing);
  return JudgeStandingAt(parent, leafName, standing, rule);
}

OutputResult CreateBelowFolder(OutputFolder* folder, const char* name, const StandingRule* rule, OutputFile** file,
                               StandingFile* standing) {
  int parent = -1;
  const char* leafName = nullptr;
  if (OpenParentFolder(folder->descriptor, name, &parent, &leafName) != kWayOpened) {
    int wayError = errno;
    return LinkOnTheWay(folder->descriptor, name) ? kOutputThroughLink : OutputFailure(wayError);
  }
  // A file judged already is found where the file is made, and its stamp compared there.
  bool judges = rule != nullptr && rule->judged == nullptr;
  StandingFile found = judges ? JudgeOwnStandingFile(parent, leafName, *rule, nullptr) : kNothingStood;
  if (found == kSameFileLeft || found == kOtherFileKept) {
    if (parent != folder->descriptor) close(parent);
    *standing = found;
    *file = nullptr;
    return kOutputDone;
  }
  // Judged already, or to be judged where the file is made (anything but the user's own regular file).
  if (found == kOtherFileReplaced) rule = nullptr;
  OutputResult result = CreateInFolder(parent, folder->descriptor, leafName, kMadeAtName, rule, file, standing);
  if (found == kOtherFileReplaced && result == kOutputDone) *standing = kOtherFileReplaced;
  return result;
}

}  // namespace

// POSIX's file calls take the name's own bytes: no other form is ever made.
OutputResult CreateOutputFile(OutputFolder* folder, const char* name, const SystemName&, OutputFile** file) {
  return CreateBelowFolder(folder, name, nullptr, file, nullptr);
}

OutputResult CreateOutputFileOver(OutputFolder* folder, const char* name, const SystemName&, const StandingRule& rule,
                                  OutputFile** file, StandingFile* standing) {
  *standing = kNothingStood;
  return CreateBelowFolder(folder, name, &rule, file, standing);
}

StandingFile JudgeStandingFileAt(OutputFolder* folder, const char* name, const SystemName&, const StandingRule& rule,
                                 FileStamp* stamp) {
  int parent = -1;
  const char* leafName = nullptr;
  if (OpenParentFolder(folder->descriptor, name, &parent, &leafName) != kWayOpened) return kNothingStood;
  StandingFile verdict = JudgeOwnStandingFile(parent, leafName, rule, stamp);
  if (verdict == kNothingStood) verdict = JudgeOthersStandingFile(parent, leafName, rule, stamp);
  if (parent != folder->descriptor) close(parent);
  return verdict;
}

OutputResult CreateHiddenWholeFile(OutputFolder* folder, const char* name, OutputFile** file) {
  return CreateInFolder(folder->descriptor, folder->descriptor, name, kMadeWhole, nullptr, file, nullptr);
}

OwnFileRead ReadOwnFile(OutputFolder* folder, const char* name, uint64_t largest, char** bytes, uint64_t* size) {
  int descriptor = openat(folder->descriptor, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return errno == ENOENT ? kOwnFileMissing : errno == ELOOP ? kOwnFileNotOwn : kOwnFileUnreadable;
  struct stat opened;
  OwnFileRead result = kOwnFileUnreadable;
  if (fstat(descriptor, &opened) != 0) {
    result = kOwnFileUnreadable;
  } else if (!S_ISREG(opened.st_mode) || opened.st_uid != RunningUser()) {
    result = kOwnFileNotOwn;
  } else if (static_cast<uint64_t>(opened.st_size) > largest) {
    result = kOwnFileTooLong;
  } else {
    *size = static_cast<uint64_t>(opened.st_size);
    *bytes = static_cast<char*>(malloc(static_cast<size_t>(*size) + 1));
    if (*bytes != nullptr && ReadExactly(ReadDescriptorPiece, &descriptor, *bytes, *size, true) == 0) {
      result = kOwnFileRead;
    } else {
      free(*bytes);
      *bytes = nullptr;
    }
  }
  close(descriptor);
  return result;
}

int HoldOutputFolder(OutputFolder* folder) {
  for (;;) {
    if (flock(folder->descriptor, LOCK_EX) == 0) return 0;
    if (errno != EINTR) return 1;
  }
}

OutputResult CreateDurableFile(const char* archivePath, OutputFile** file) {
  // The folder is opened even when it is the current one: it is flushed once the archive is in it.
  const char* leafName = nullptr;
  int parent = OpenFolderAbove(archivePath, &leafName);
  if (parent < 0) return OutputFailure(errno);  // ENAMETOOLONG: the path is too long
  return CreateInFolder(parent, AT_FDCWD, leafName, kMadeDurable, nullptr, file, nullptr);
}

OutputResult WriteOutputFile(OutputFile* file, const char* bytes, uint64_t byteCount) {
  PiecesWritten written = WriteInPieces(WriteDescriptorPiece, &file->descriptor, bytes, byteCount);
  if (written == kWriteFailed) return OutputFailure(errno);
  return written == kNothingWritten ? kOutputFailed : kOutputDone;
}

AccessKept OutputFileAccessKept(const OutputFile* file) { return file->accessKept; }

FinishResult FinishOutputFile(OutputFile* file, OutputResult* cause) {
  EarlierFile earlier = kNoEarlierFile;
  return FinishReplacing(file, false, &earlier, cause);
}

FinishResult FinishOutputFileKeepingEarlier(OutputFile* file, WholeBackupCheck isWholeBackup, EarlierFile* earlier,
                                            OutputResult* cause) {
  file->isWholeBackup = isWholeBackup;
  return FinishReplacing(file, true, earlier, cause);
}

void AbandonOutputFile(OutputFile* file) {
  close(file->descriptor);
  RemoveUnfinishedFile(file);
  ReleaseOutputFile(file);
}

// 4. The input folder, its files and its walk.

int OpenInputFolder(const char* folderPath, InputFolder** folder) {
  InputFolder* opened = static_cast<InputFolder*>(malloc(sizeof(InputFolder)));
  if (opened == nullptr) return 1;
  opened->descriptor = OpenFolderDescriptor(folderPath, 0);
  if (opened->descriptor < 0) {
    free(opened);
    return 1;
  }
  *folder = opened;
  return 0;
}

bool FoldsLetterCase(InputFolder* folder, const char* knownName) {
  return FoldsLetterCaseAt(folder->descriptor, knownName);
}

void CloseInputFolder(InputFolder* folder) {
  close(folder->descriptor);
  free(folder);
}

namespace {

// Opens the file `name` below the folder for reading, nothing followed on the way or at the name, and
// without blocking, so that a FIFO cannot hold the open (or a read); what it is, the caller asks.
InputResult OpenForReading(InputFolder* folder, const char* name, int* descriptor) {
  int parent = -1;
  const char* leafName = nullptr;
  InputResult found = FindInputParent(folder->descriptor, name, &parent, &leafName);
  if (found != kInputFound) return found;
  *descriptor = openat(parent, leafName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  int openError = errno;
  if (parent != folder->descriptor) close(parent);
  return *descriptor < 0 ? InputFailure(openError) : kInputFound;
}

}  // namespace

InputResult OpenInputFile(InputFolder* folder, const char* name, InputFile** file, uint64_t* fileSize) {
  int descriptor = -1;
  InputResult found = OpenForReading(folder, name, &descriptor);
  if (found != kInputFound) return found;
  struct stat opened;
  InputResult kind = fstat(descriptor, &opened) == 0 ? InputKind(opened.st_mode) : kInputUnreadable;
  InputFile* input = kind == kInputFound ? static_cast<InputFile*>(malloc(sizeof(InputFile))) : nullptr;
  if (input == nullptr) {
    close(descriptor);
    return kind == kInputFound ? kInputUnreadable : kind;
  }
  input->descriptor = descriptor;
  input->identity = {static_cast<uint64_t>(opened.st_dev), static_cast<uint64_t>(opened.st_ino)};
  *fileSize = static_cast<uint64_t>(opened.st_size);
  *file = input;
  return kInputFound;
}

namespace {

// What stands at `name` below the folder, found as OpenInputFile finds its way, without following a link
// at the name: kInputFound where `standing` holds it.
InputResult StatInputFile(InputFolder* folder, const char* name, struct stat* standing) {
  int parent = -1;
  const char* leafName = nullptr;
  InputResult found = FindInputParent(folder->descriptor, name, &parent, &leafName);
  if (found != kInputFound) return found;
  int statFailed = fstatat(parent, leafName, standing, AT_SYMLINK_NOFOLLOW);
  int statError = errno;
  if (parent != folder->descriptor) close(parent);
  return statFailed != 0 ? InputFailure(statError) : kInputFound;
}

}  // namespace

InputResult MeasureInputFile(InputFolder* folder, const char* name, uint64_t* fileSize, FileIdentity* identity) {
  struct stat standing;
  InputResult found = StatInputFile(folder, name, &standing);
  if (found != kInputFound) return found;
  InputResult kind = InputKind(standing.st_mode);
  if (kind == kInputFound) *fileSize = static_cast<uint64_t>(standing.st_size);
  *identity = {static_cast<uint64_t>(standing.st_dev), static_cast<uint64_t>(standing.st_ino)};
  return kind;
}

InputResult OpenMeasuredFile(InputFolder* folder, const char* name, InputFile** file) {
  int descriptor = -1;
  InputResult found = OpenForReading(folder, name, &descriptor);
  if (found != kInputFound) return found;
  InputFile* input = static_cast<InputFile*>(malloc(sizeof(InputFile)));
  if (input == nullptr) {
    close(descriptor);
    return kInputUnreadable;
  }
  input->descriptor = descriptor;
  input->identity = {0, 0};  // not asked: the caller has it from the measure
  *file = input;
  return kInputFound;
}

int ReadInputFile(InputFile* file, char* bytes, uint64_t byteCount, bool toItsEnd) {
  return ReadExactly(ReadDescriptorPiece, &file->descriptor, bytes, byteCount, toItsEnd);
}

void CloseInputFile(InputFile* file) {
  close(file->descriptor);
  free(file);
}

FileIdentity InputFileIdentity(const InputFile* file) { return file->identity; }

int StampInputFile(const InputFile* file, FileStamp* stamp) {
  struct stat opened;
  if (fstat(file->descriptor, &opened) != 0) return 1;
  *stamp = StampOf(opened);
  return 0;
}

InputResult StampFileAt(InputFolder* folder, const char* name, FileStamp* stamp) {
  struct stat standing;
  InputResult found = StatInputFile(folder, name, &standing);
  if (found != kInputFound) return found;
  *stamp = StampOf(standing);
  return InputKind(standing.st_mode);
}

int WalkInputFolder(InputFolder* folder, const WalkVisitor& visitor) { return WalkBelow(folder->descriptor, visitor); }
