// The file system on Windows, as platform_files.h promises it. Paths travel as UTF-8 and meet the system
// only here, in their wide long form, so that no character is lost and no 260-character limit applies.
// The engine below the calls (its steps, with the same letters in files_posix.cpp):
//   A. The ways down to a file: each folder on the way held open, none a link (ways_windows).
//   B. Why a call failed, by its error; which file a handle is, and whose (ways_windows).
//   C. The new file: made new at its name, else as a temporary file that vanishes with its handle
//      (file_engine_windows).
//   D. What stands at its name: judged by the file's rule, its access list kept (file_engine_windows).
//   E. The kept copy of an archive it replaces, at ".bak" (kept_copy_windows).
//   F. The complete file takes its name (file_engine_windows).
//   G. The walk below a folder (walk_windows).
// In this file, in order (the same as files_posix.cpp):
//   1. The archive read through stdio: OpenArchiveFile, TellFileSize.
//   2. Folders by path: MakeFolder, SomethingStandsAt, ResolveFolderPath.
//   3. The output folder and its files, written through the engine.
//   4. The input folder and its files, read through the engine, and its walk.
#include <cstdlib>
#include <cstring>
#include <direct.h>
#include <io.h>
#include <string>
#include <windows.h>

#include "code_pages_windows.h"
#include "platform_files.h"
#include "file_engine_windows.h"
#include "file_rules.h"
#include "walk_windows.h"
#include "ways_windows.h"
#include "windows_paths.h"

// A folder opened once, with its own long form (ending in "\"), below which each of its files is named.
struct FolderWithPath {
  HANDLE handle;
  wchar_t* longPath;
};

struct OutputFolder {
  FolderWithPath place;
  HANDLE hold;  // the mutex that holds the folder for this run, or null
};

struct InputFolder {
  FolderWithPath place;
};

struct InputFile {
  HeldFile held;
  FileIdentity identity;
};

// The folders the calls below open, and the files they read.
namespace {

// Whether the folder at `longPath` is the one with `identity`; false when it cannot be asked.
bool FolderIs(const std::wstring& longPath, const FileIdentity& identity) {
  HANDLE folder =
      CreateFileW(longPath.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  FileIdentity found = {};
  bool same = IdentityOf(folder, &found) && SameIdentity(found, identity);
  CloseHandle(folder);
  return same;
}

// Two long forms of one path, with or without a closing "\\".
bool SamePath(std::wstring left, std::wstring right) {
  while (!left.empty() && left.back() == L'\\') left.pop_back();
  while (!right.empty() && right.back() == L'\\') right.pop_back();
  return left == right;
}

// Whether the folder with `identity` is, as Windows resolves the paths, the archive's own folder, one
// above it up to its volume's root, or a root itself. When any of it cannot be asked, it is taken to be.
bool IsArchiveFolderOrAbove(const FileIdentity& identity, const std::wstring& folderLongPath, const char* archivePath) {
  std::wstring current;
  if (BuildLongPath(archivePath, &current) != 0) return true;
  for (;;) {
    std::wstring parent;
    if (BuildParentLongPath(current, &parent) != 0) return true;
    if (SamePath(parent, current)) break;  // the volume's root, its own parent
    if (FolderIs(parent, identity)) return true;
    current = parent;
  }
  std::wstring root = folderLongPath;
  for (std::wstring above; BuildParentLongPath(root, &above) == 0 && !SamePath(above, root);) root = above;
  return FolderIs(root, identity);
}

// Opens the folder at `folderPath` (`open` opens it as its caller needs) and makes its own long form.
int OpenFolderWithPath(const char* folderPath, HANDLE (*open)(const std::wstring& longPath), FolderWithPath* place) {
  std::wstring longPath;
  std::wstring filesBelow;
  if (BuildLongPath(folderPath, &longPath) != 0 || BuildFolderLongPath(folderPath, &filesBelow) != 0) return 1;
  place->handle = open(longPath);
  if (place->handle == INVALID_HANDLE_VALUE) return 1;
  place->longPath = _wcsdup(filesBelow.c_str());
  if (place->longPath != nullptr) return 0;
  CloseHandle(place->handle);
  return 1;
}

void CloseFolderWithPath(FolderWithPath* place) {
  CloseHandle(place->handle);
  free(place->longPath);
}

// The packer's folder: the user named it, so a link to it is followed.
HANDLE OpenNamedFolder(const std::wstring& longPath) {
  HANDLE handle = CreateFileW(longPath.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileInformationByHandle(handle, &information) &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return handle;
  }
  CloseHandle(handle);
  return INVALID_HANDLE_VALUE;
}

// What a failed open of a file to be read says, by its error: a folder opened for reading is refused as
// access denied, so its attributes tell it from a file the system will not let be read.
InputResult InputFailure(DWORD error, const std::wstring& longPath) {
  // A name Windows cannot hold (a control character, say) names no file that can be there.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
      error == ERROR_BAD_PATHNAME || error == ERROR_DIRECTORY) {
    return kInputMissing;
  }
  if (error == ERROR_ACCESS_DENIED) {
    DWORD attributes = GetFileAttributesW(longPath.c_str());
    bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return folder ? kInputIsFolder : kInputNoPermission;
  }
  return kInputUnreadable;
}

// Opens the file `name` below the folder for reading, with the folders on its way held; null when it is
// not a plain file there.
InputFile* OpenPlainFile(const InputFolder* folder, const char* name, InputResult* result,
                         BY_HANDLE_FILE_INFORMATION* information) {
  std::wstring folderLongPath = folder->place.longPath;
  std::wstring longPath;
  *result = kInputUnreadable;
  if (BuildFileLongPath(folderLongPath, name, &longPath) != 0) return nullptr;
  if (AnyLinkOnTheWay(longPath, folderLongPath.size())) {
    *result = kInputThroughLink;
    return nullptr;
  }
  InputFile* input = static_cast<InputFile*>(calloc(1, sizeof(InputFile)));
  if (input == nullptr) return nullptr;
  HeldFile* held = &input->held;
  if (HoldFoldersOnTheWay(longPath, folderLongPath.size(), held) != 0) {
    *result = InputFailure(GetLastError(), longPath);
    free(input);
    return nullptr;
  }
  held->file = CreateFileW(longPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (held->file == INVALID_HANDLE_VALUE) *result = InputFailure(GetLastError(), longPath);
  bool isPlainFile = held->file != INVALID_HANDLE_VALUE && GetFileType(held->file) == FILE_TYPE_DISK &&
                     GetFileInformationByHandle(held->file, information) &&
                     (information->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  if (held->file != INVALID_HANDLE_VALUE && !isPlainFile &&
      (information->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *result = kInputIsFolder;
  }
  if (!isPlainFile) {
    if (held->file != INVALID_HANDLE_VALUE) CloseHandle(held->file);
    ReleaseHeldFile(held);
    free(input);
    return nullptr;
  }
  input->identity = IdentityIn(*information);
  *result = kInputFound;
  return input;
}

}  // namespace

// 1. The archive read through stdio.

FILE* OpenArchiveFile(const char* path) {
  std::wstring longPath;
  if (BuildLongPath(path, &longPath) != 0) return nullptr;
  FILE* file = _wfopen(longPath.c_str(), L"rb");
  if (file == nullptr) return nullptr;
  // Only a file on a disk is an archive to read: not NUL, a console or a pipe.
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (GetFileType(handle) == FILE_TYPE_DISK) return file;
  fclose(file);
  return nullptr;
}

int TellFileSize(FILE* file, int64_t* fileSize) {
  if (_fseeki64(file, 0, SEEK_END) != 0) return 1;
  __int64 position = _ftelli64(file);
  if (position < 0) return 1;
  *fileSize = static_cast<int64_t>(position);
  return 0;
}

int SeekArchiveFile(FILE* file, uint64_t position) {
  return position > INT64_MAX || _fseeki64(file, static_cast<__int64>(position), SEEK_SET) != 0 ? 1 : 0;
}

int ReadArchiveAt(FILE* file, uint64_t position, char* bytes, size_t byteCount) {
  return SeekArchiveFile(file, position) == 0 && fread(bytes, 1, byteCount, file) == byteCount ? 0 : 1;
}

// 2. Folders by path.

int MakeFolder(const char* folderPath, OutputResult* cause) {
  std::wstring longPath;
  *cause = kOutputFailed;
  if (BuildLongPath(folderPath, &longPath) != 0) return 1;
  if (_wmkdir(longPath.c_str()) == 0) return 0;
  DWORD systemError = GetLastError();  // the system's own error, which tells a write-protected volume
  *cause = errno == EEXIST ? kOutputDone : OutputFailure(systemError);
  return 1;
}

bool SomethingStandsAt(const char* path) {
  std::wstring longPath;
  return BuildLongPath(path, &longPath) == 0 && GetFileAttributesW(longPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

FolderPathResult ResolveFolderPath(const char* givenPath, char* folderPath, size_t capacity) {
  std::string resolved;
  if (ResolveWindowsFolderPath(givenPath, &resolved) != 0 || resolved.empty()) return kFolderHasNoName;
  if (resolved.size() >= capacity) return kFolderPathTooLong;
  memcpy(folderPath, resolved.c_str(), resolved.size() + 1);
  return kFolderPathResolved;
}

// 3. The output folder and its files.

OutputResult OpenOutputFolder(const char* folderPath, const char* archivePath, OutputFolder** folder) {
  OutputFolder* opened = static_cast<OutputFolder*>(calloc(1, sizeof(OutputFolder)));
  if (opened == nullptr) return kOutputFailed;
  if (OpenFolderWithPath(folderPath, OpenFolderOnTheWay, &opened->place) != 0) {  // a folder, and no link
    DWORD error = GetLastError();
    free(opened);
    return error == ERROR_DIRECTORY ? kOutputFileAtName : OutputFailure(error);
  }
  FileIdentity identity = {};
  if (!IdentityOf(opened->place.handle, &identity) ||
      IsArchiveFolderOrAbove(identity, opened->place.longPath, archivePath)) {
    CloseOutputFolder(opened);
    return kOutputLeavesFolder;
  }
  *folder = opened;
  return kOutputDone;
}

void CloseOutputFolder(OutputFolder* folder) {
  if (folder->hold != nullptr) {
    ReleaseMutex(folder->hold);
    CloseHandle(folder->hold);
  }
  CloseFolderWithPath(&folder->place);
  free(folder);
}

bool FoldsLetterCase(OutputFolder*, const char*) { return true; }

namespace {

// The path of what stands at `path` as the system names it, each short component in its long form;
// empty where nothing stands there.
std::wstring LongFormOf(const std::wstring& path) {
  const DWORD kLongestPath = 32768;  // a long path's most characters, with its terminating zero
  HANDLE standing =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (standing == INVALID_HANDLE_VALUE) return L"";
  std::wstring longForm(kLongestPath, L'\0');
  DWORD length = GetFinalPathNameByHandleW(standing, &longForm[0], kLongestPath, FILE_NAME_NORMALIZED);
  CloseHandle(standing);
  longForm.resize(length < kLongestPath ? length : 0);
  return longForm;
}

int OwnNameBelow(const FolderWithPath& folder, const char* name, char* ownName, size_t capacity) {
  std::wstring longPath;
  if (BuildFileLongPath(folder.longPath, name, &longPath) != 0) return 1;
  std::wstring own = LongFormOf(longPath);
  if (own.empty() || CompareStringOrdinal(own.c_str(), -1, longPath.c_str(), -1, TRUE) == CSTR_EQUAL) return 1;
  std::wstring folderOwn = LongFormOf(folder.longPath);  // the folder's own path may be short too
  if (folderOwn.empty() || own.size() <= folderOwn.size() ||
      CompareStringOrdinal(own.c_str(), static_cast<int>(folderOwn.size()), folderOwn.c_str(),
                           static_cast<int>(folderOwn.size()), TRUE) != CSTR_EQUAL) {
    return 1;
  }
  size_t start = folderOwn.size();
  while (start < own.size() && own[start] == L'\\') ++start;
  std::wstring below = own.substr(start);
  for (wchar_t& character : below) {
    if (character == L'\\') character = L'/';
  }
  std::string utf8;
  if (AppendInUtf8(below, &utf8) != 0 || utf8.size() >= capacity) return 1;
  memcpy(ownName, utf8.c_str(), utf8.size() + 1);
  return 0;
}

}  // namespace

int OwnNameOf(OutputFolder* folder, const char* name, char* ownName, size_t capacity) {
  return OwnNameBelow(folder->place, name, ownName, capacity);
}

int OutputFolderFreeSpace(OutputFolder* folder, uint64_t* freeBytes) {
  ULARGE_INTEGER freeToCaller;
  if (!GetDiskFreeSpaceExW(folder->place.longPath, &freeToCaller, nullptr, nullptr)) return 1;
  *freeBytes = freeToCaller.QuadPart;
  return 0;
}

uint64_t StandingFileSize(OutputFolder* folder, const char* name) {
  std::wstring longPath;
  WIN32_FILE_ATTRIBUTE_DATA standing;
  if (BuildFileLongPath(folder->place.longPath, name, &longPath) != 0 ||
      !GetFileAttributesExW(longPath.c_str(), GetFileExInfoStandard, &standing) ||
      (standing.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return 0;
  }
  return static_cast<uint64_t>(standing.nFileSizeHigh) << 32 | standing.nFileSizeLow;
}

size_t FirstMissingFolderLength(OutputFolder* folder, const char* name) {
  std::string prefix;
  for (size_t end = 1; name[end] != 0; ++end) {
    if ((name[end] != '/' && name[end] != '\\') || name[end - 1] == '/' || name[end - 1] == '\\') continue;
    prefix.assign(name, end);
    std::wstring longPath;
    if (BuildFileLongPath(folder->place.longPath, prefix.c_str(), &longPath) != 0) return 0;
    DWORD attributes = GetFileAttributesW(longPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? end : 0;
    }
    if (SaysLink(attributes)) return 0;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return end;
  }
  return 0;
}

void RemoveEmptyFolder(const char* folderPath) {
  std::wstring longPath;
  if (BuildLongPath(folderPath, &longPath) == 0) RemoveDirectoryW(longPath.c_str());
}

void RemoveLeftovers(OutputFolder* folder) {
  std::wstring pattern = std::wstring(folder->place.longPath) + L".one-*.tmp";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  uint64_t nowTicks = static_cast<uint64_t>(TicksOf(now));
  do {
    std::string name;
    LeftoverName run = {};
    uint64_t changed = static_cast<uint64_t>(TicksOf(found.ftLastWriteTime));
    bool plainFile = (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (!plainFile || AppendInUtf8(found.cFileName, &name) != 0 || !IsLeftoverName(name.c_str(), &run) ||
        !IsOldEnoughLeftover(static_cast<int64_t>((nowTicks - changed) / 10000000))) {
      continue;
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(run.processId));
    if (process != nullptr) {
      CloseHandle(process);
      continue;
    }
    std::wstring path = std::wstring(folder->place.longPath) + found.cFileName;
    if (GetLastError() == ERROR_INVALID_PARAMETER && IsOwnFile(path)) DeleteFileW(path.c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

namespace {

OutputResult CreateBelowFolder(OutputFolder* folder, const char* name, const SystemName& systemName, FileWay way,
                               const StandingRule* rule, OutputFile** file, StandingFile* standing) {
  OutputFile* output = static_cast<OutputFile*>(calloc(1, sizeof(OutputFile)));
  if (output == nullptr) return kOutputFailed;
  output->rule = rule;
  std::wstring longPath;
  OutputResult prepared = PrepareFolderFile(folder->place.longPath, name, systemName, &longPath, &output->held);
  if (prepared != kOutputDone) {
    free(output);
    return prepared;
  }
  return CreateAtLongPath(longPath, way, output, file, standing);
}

}  // namespace

OutputResult CreateOutputFile(OutputFolder* folder, const char* name, const SystemName& systemName, OutputFile** file) {
  return CreateBelowFolder(folder, name, systemName, kMadeAtName, nullptr, file, nullptr);
}

OutputResult CreateOutputFileOver(OutputFolder* folder, const char* name, const SystemName& systemName,
                                  const StandingRule& rule, OutputFile** file, StandingFile* standing) {
  *standing = kNothingStood;
  return CreateBelowFolder(folder, name, systemName, kMadeAtName, &rule, file, standing);
}

StandingFile JudgeStandingFileAt(OutputFolder* folder, const char* name, const SystemName& systemName,
                                 const StandingRule& rule, FileStamp* stamp) {
  // The way down is held as the write would hold it, so that no link on it is read through.
  HeldFile held = {};
  held.file = INVALID_HANDLE_VALUE;
  std::wstring longPath;
  if (PrepareFolderFile(folder->place.longPath, name, systemName, &longPath, &held) != kOutputDone) {
    return kNothingStood;
  }
  WIN32_FILE_ATTRIBUTE_DATA standing;
  StandingFile verdict = kNothingStood;
  if (GetFileAttributesExW(longPath.c_str(), GetFileExInfoStandard, &standing) &&
      !SaysLink(standing.dwFileAttributes) && (standing.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    *stamp = StampOfAttributes(standing);
    verdict = JudgeStandingAt(longPath, standing, rule);
  }
  ReleaseFolders(&held);
  return verdict;
}

OutputResult CreateHiddenWholeFile(OutputFolder* folder, const char* name, OutputFile** file) {
  OutputResult result = CreateBelowFolder(folder, name, SystemName{}, kMadeWhole, nullptr, file, nullptr);
  if (result != kOutputDone) return result;
  FILE_BASIC_INFO basic = {};  // times of 0 stay as they are
  basic.FileAttributes = FILE_ATTRIBUTE_HIDDEN;
  if (!SetFileInformationByHandle((*file)->held.file, FileBasicInfo, &basic, sizeof basic)) {
    DWORD error = GetLastError();
    AbandonOutputFile(*file);
    *file = nullptr;
    return OutputFailure(error);
  }
  return kOutputDone;
}

OwnFileRead ReadOwnFile(OutputFolder* folder, const char* name, uint64_t largest, char** bytes, uint64_t* size) {
  std::wstring longPath;
  if (BuildFileLongPath(folder->place.longPath, name, &longPath) != 0) return kOwnFileUnreadable;
  HANDLE file = CreateFileW(longPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND  ? kOwnFileMissing
           : error == ERROR_ACCESS_DENIED ? kOwnFileNotOwn
                                          : kOwnFileUnreadable;
  }
  BY_HANDLE_FILE_INFORMATION information;
  OwnFileRead result = kOwnFileUnreadable;
  if (!GetFileInformationByHandle(file, &information) || GetFileType(file) != FILE_TYPE_DISK) {
    result = kOwnFileUnreadable;
  } else if (SaysLink(information.dwFileAttributes) || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    result = kOwnFileNotOwn;
  } else if ((static_cast<uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow) > largest) {
    result = kOwnFileTooLong;
  } else {
    *size = static_cast<uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    *bytes = static_cast<char*>(malloc(static_cast<size_t>(*size) + 1));
    if (*bytes != nullptr && ReadExactly(ReadHandlePiece, &file, *bytes, *size, true) == 0) {
      result = kOwnFileRead;
    } else {
      free(*bytes);
      *bytes = nullptr;
    }
  }
  CloseHandle(file);
  return result;
}

// A mutex of the session named by the folder's identity, not its spelling, so that every path to the
// folder finds it.
int HoldOutputFolder(OutputFolder* folder) {
  FileIdentity identity = {};
  if (!IdentityOf(folder->place.handle, &identity)) return 1;
  wchar_t name[80];
  swprintf(name, sizeof name / sizeof name[0], L"Local\\one_extract-folder-%016llx-%016llx",
           static_cast<unsigned long long>(identity.volume), static_cast<unsigned long long>(identity.index));
  HANDLE hold = CreateMutexW(nullptr, FALSE, name);
  if (hold == nullptr) return 1;
  DWORD waited = WaitForSingleObject(hold, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {  // abandoned: the run that held it ended
    CloseHandle(hold);
    return 1;
  }
  folder->hold = hold;
  return 0;
}

OutputResult CreateDurableFile(const char* archivePath, OutputFile** file) {
  OutputFile* output = static_cast<OutputFile*>(calloc(1, sizeof(OutputFile)));
  if (output == nullptr) return kOutputFailed;
  std::wstring longPath;
  OutputResult refusal = BuildLongPath(archivePath, &longPath) != 0 ? kOutputFailed : kOutputThroughLink;
  if (refusal == kOutputFailed || PathSaysLink(longPath)) {
    free(output);
    return refusal;
  }
  return CreateAtLongPath(longPath, kMadeDurable, output, file, nullptr);
}

OutputResult WriteOutputFile(OutputFile* file, const char* bytes, uint64_t byteCount) {
  PiecesWritten written = WriteInPieces(WriteHandlePiece, &file->held.file, bytes, byteCount);
  if (written == kWriteFailed) return OutputFailure(GetLastError());
  return written == kNothingWritten ? kOutputFailed : kOutputDone;
}

AccessKept OutputFileAccessKept(const OutputFile* file) { return file->held.accessKept; }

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
  HeldFile* held = &file->held;
  CloseHandle(held->file);  // a temporary file marked to be deleted goes with its handle
  DeleteFileW(held->temporaryPath != nullptr ? held->temporaryPath : held->finalPath);
  ReleaseHeldFile(held);
  free(file);
}

// 4. The input folder, its files and its walk.

int OpenInputFolder(const char* folderPath, InputFolder** folder) {
  InputFolder* opened = static_cast<InputFolder*>(calloc(1, sizeof(InputFolder)));
  if (opened == nullptr) return 1;
  if (OpenFolderWithPath(folderPath, OpenNamedFolder, &opened->place) != 0) {
    free(opened);
    return 1;
  }
  *folder = opened;
  return 0;
}

bool FoldsLetterCase(InputFolder*, const char*) { return true; }

int OwnNameOf(InputFolder* folder, const char* name, char* ownName, size_t capacity) {
  return OwnNameBelow(folder->place, name, ownName, capacity);
}

void CloseInputFolder(InputFolder* folder) {
  CloseFolderWithPath(&folder->place);
  free(folder);
}

InputResult OpenInputFile(InputFolder* folder, const char* name, InputFile** file, uint64_t* fileSize) {
  InputResult result = kInputUnreadable;
  BY_HANDLE_FILE_INFORMATION information;
  InputFile* input = OpenPlainFile(folder, name, &result, &information);
  if (input == nullptr) return result;
  *fileSize = static_cast<uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
  *file = input;
  return kInputFound;
}

InputResult MeasureInputFile(InputFolder* folder, const char* name, uint64_t* fileSize, FileIdentity* identity) {
  InputFile* file = nullptr;
  InputResult opened = OpenInputFile(folder, name, &file, fileSize);
  if (opened != kInputFound) return opened;
  *identity = file->identity;
  CloseInputFile(file);
  return opened;
}

InputResult OpenMeasuredFile(InputFolder* folder, const char* name, InputFile** file) {
  uint64_t fileSize = 0;  // Windows tells it with the handle's information, which the open asks anyway
  return OpenInputFile(folder, name, file, &fileSize);
}

int ReadInputFile(InputFile* file, char* bytes, uint64_t byteCount, bool toItsEnd) {
  return ReadExactly(ReadHandlePiece, &file->held.file, bytes, byteCount, toItsEnd);
}

void CloseInputFile(InputFile* file) {
  CloseHandle(file->held.file);
  ReleaseHeldFile(&file->held);
  free(file);
}

FileIdentity InputFileIdentity(const InputFile* file) { return file->identity; }

namespace {

FileStamp StampOf(const BY_HANDLE_FILE_INFORMATION& information) {
  uint64_t size = static_cast<uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
  return {IdentityIn(information), size, TicksOf(information.ftLastWriteTime)};
}

}  // namespace

int StampInputFile(const InputFile* file, FileStamp* stamp) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file->held.file, &information)) return 1;
  *stamp = StampOf(information);
  return 0;
}

InputResult StampFileAt(InputFolder* folder, const char* name, FileStamp* stamp) {
  InputResult result = kInputUnreadable;
  BY_HANDLE_FILE_INFORMATION information;
  InputFile* input = OpenPlainFile(folder, name, &result, &information);
  if (input == nullptr) return result;
  *stamp = StampOf(information);
  CloseInputFile(input);
  return kInputFound;
}

int WalkInputFolder(InputFolder* folder, const WalkVisitor& visitor) {
  return WalkBelow(folder->place.longPath, visitor);
}
