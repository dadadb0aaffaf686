// Windows side of the platform layer. Paths travel as UTF-8 and meet the system only here, in their wide
// long form, so that no character is lost and no 260-character limit applies.
#include "platform.h"

#include <cstdlib>
#include <cstring>
#include <direct.h>
#include <string>
#include <windows.h>
#include <shellapi.h>

#include "windows_paths.h"

namespace {

// A file being written, with every folder between the output folder and it held open (without delete
// sharing), so that none of them can be swapped for a link while the file is written beneath it.
struct OpenedFile {
  HANDLE file;
  size_t folderCount;
  HANDLE* folders;
  wchar_t* finalPath;
  wchar_t* temporaryPath;  // null when the file was made new at its own name
};

bool SaysLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Wine shows a Linux link by the path's attributes while a handle may follow it, so the path is asked too.
bool PathSaysLink(const std::wstring& path) { return SaysLink(GetFileAttributesW(path.c_str())); }

HANDLE OpenFolderOnTheWay(const std::wstring& folderPath) {
  HANDLE folder =
      CreateFileW(folderPath.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return folder;
  BY_HANDLE_FILE_INFORMATION information;
  bool isPlainFolder = GetFileInformationByHandle(folder, &information) &&
                       (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                       !SaysLink(information.dwFileAttributes) && !PathSaysLink(folderPath);
  if (isPlainFolder) return folder;
  CloseHandle(folder);
  return INVALID_HANDLE_VALUE;
}

void ReleaseFolders(OpenedFile* opened) {
  for (size_t index = 0; index < opened->folderCount; ++index) CloseHandle(opened->folders[index]);
  free(opened->folders);
  opened->folders = nullptr;
  opened->folderCount = 0;
}

// Opens each folder below the output folder on the way to the file, refusing any that is a link.
int HoldFoldersOnTheWay(const std::wstring& longPath, size_t folderLength, OpenedFile* opened) {
  size_t separatorCount = 0;
  for (size_t position = folderLength; position < longPath.size(); ++position) {
    if (longPath[position] == L'\\') ++separatorCount;
  }
  opened->folderCount = 0;
  opened->folders = static_cast<HANDLE*>(malloc((separatorCount + 1) * sizeof(HANDLE)));
  if (opened->folders == nullptr) return 1;
  for (size_t position = folderLength; position < longPath.size(); ++position) {
    if (longPath[position] != L'\\') continue;
    HANDLE folder = OpenFolderOnTheWay(longPath.substr(0, position));
    if (folder == INVALID_HANDLE_VALUE) {
      ReleaseFolders(opened);
      return 1;
    }
    opened->folders[opened->folderCount++] = folder;
  }
  return 0;
}

// The file's long path, checked to lie below the output folder, and the folders on its way held open.
// Every failure here means the name has no place to go: it is passed over.
int PrepareFolderFile(const char* filePath, size_t namePosition, std::wstring* longPath, OpenedFile* opened) {
  size_t folderLength = 0;
  if (BuildLongPath(filePath, namePosition, CP_ACP, longPath, &folderLength) != 0) return 1;
  if (HoldFoldersOnTheWay(*longPath, folderLength, opened) != 0) return 1;
  if (!PathSaysLink(*longPath)) return 0;
  ReleaseFolders(opened);
  return 1;
}

void ReleaseOpenedFile(OpenedFile* opened) {
  ReleaseFolders(opened);
  free(opened->finalPath);
  free(opened->temporaryPath);
  free(opened);
}

HANDLE CreateNewFile(const wchar_t* path) {
  return CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                     nullptr);
}

// A name of our own beside the file, made new, so that nothing standing anywhere is opened.
HANDLE CreateTemporaryFile(const std::wstring& longPath, OpenedFile* opened) {
  static unsigned counter = 0;
  std::wstring folder = longPath.substr(0, longPath.rfind(L'\\') + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring temporary =
        folder + L".one-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) + L".tmp";
    HANDLE file = CreateNewFile(temporary.c_str());
    if (file != INVALID_HANDLE_VALUE) {
      opened->temporaryPath = _wcsdup(temporary.c_str());
      if (opened->temporaryPath != nullptr) return file;
      CloseHandle(file);
      DeleteFileW(temporary.c_str());
      return INVALID_HANDLE_VALUE;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

// Where the name already stands: links are passed over, folders cannot be replaced by a file, anything
// else is replaced once the new file is complete.
CreateResult CreateBesideStandingEntry(const std::wstring& longPath, OpenedFile* opened) {
  DWORD attributes = GetFileAttributesW(longPath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return kFileNotCreated;
  if (SaysLink(attributes)) return kFilePassedOver;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return kFileNotCreated;
  opened->file = CreateTemporaryFile(longPath, opened);
  return opened->file != INVALID_HANDLE_VALUE ? kFileCreated : kFileNotCreated;
}

// Makes the file new at `longPath`, or beside what stands there; `opened` is released on failure.
CreateResult CreateAtLongPath(const std::wstring& longPath, OpenedFile* opened, FileHandle* file) {
  CreateResult result = kFileCreated;
  opened->finalPath = _wcsdup(longPath.c_str());
  opened->file = opened->finalPath != nullptr ? CreateNewFile(longPath.c_str()) : INVALID_HANDLE_VALUE;
  if (opened->file == INVALID_HANDLE_VALUE) {
    bool exists = opened->finalPath != nullptr && GetLastError() == ERROR_FILE_EXISTS;
    result = exists ? CreateBesideStandingEntry(longPath, opened) : kFileNotCreated;
  }
  if (result != kFileCreated) {
    ReleaseOpenedFile(opened);
    return result;
  }
  *file = reinterpret_cast<FileHandle>(opened);
  return kFileCreated;
}

// Closes the file and moves it over what stood at its name. With `keepEarlier`, what stood there is first
// kept under the name with ".bak" added, unless that name is taken already: a hard link where the volume
// has them, else a copy, so that it exists before the move and no earlier copy is overwritten.
int FinishReplacing(OpenedFile* opened, bool keepEarlier, bool* keptEarlier) {
  *keptEarlier = false;
  bool failed = !CloseHandle(opened->file);
  if (!failed && opened->temporaryPath != nullptr && keepEarlier) {
    std::wstring backup = std::wstring(opened->finalPath) + L".bak";
    if (CreateHardLinkW(backup.c_str(), opened->finalPath, nullptr) ||
        CopyFileW(opened->finalPath, backup.c_str(), TRUE)) {
      *keptEarlier = true;
    } else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
      failed = true;  // no copy of the earlier file could be kept: it is not replaced
    }
  }
  if (!failed && opened->temporaryPath != nullptr) {
    failed = !MoveFileExW(opened->temporaryPath, opened->finalPath, MOVEFILE_REPLACE_EXISTING);
  }
  if (failed) DeleteFileW(opened->temporaryPath != nullptr ? opened->temporaryPath : opened->finalPath);
  ReleaseOpenedFile(opened);
  return failed ? 1 : 0;
}

// Whether the path, or a folder on its way below the first `folderLength` characters, says "link".
bool AnyLinkOnTheWay(const std::wstring& longPath, size_t folderLength) {
  for (size_t position = folderLength; position < longPath.size(); ++position) {
    if (longPath[position] == L'\\' && PathSaysLink(longPath.substr(0, position))) return true;
  }
  return PathSaysLink(longPath);
}

int LongPathOf(const char* path, std::wstring* longPath) {
  return BuildLongPath(path, strlen(path), CP_UTF8, longPath, nullptr);
}

}  // namespace

char** ProgramArguments(int* argumentCount, char** arguments) {
  int wideCount = 0;
  wchar_t** wideArguments = CommandLineToArgvW(GetCommandLineW(), &wideCount);
  if (wideArguments == nullptr) return arguments;
  // One block: the pointers, then every argument's UTF-8 bytes.
  size_t blockSize = (static_cast<size_t>(wideCount) + 1) * sizeof(char*);
  for (int index = 0; index < wideCount; ++index) {
    int byteCount = WideCharToMultiByte(CP_UTF8, 0, wideArguments[index], -1, nullptr, 0, nullptr, nullptr);
    if (byteCount <= 0) {
      LocalFree(wideArguments);
      return arguments;
    }
    blockSize += static_cast<size_t>(byteCount);
  }
  char** block = static_cast<char**>(malloc(blockSize));
  if (block == nullptr) {
    LocalFree(wideArguments);
    return arguments;
  }
  char* text = reinterpret_cast<char*>(block + wideCount + 1);
  char* blockEnd = reinterpret_cast<char*>(block) + blockSize;
  for (int index = 0; index < wideCount; ++index) {
    block[index] = text;
    text += WideCharToMultiByte(CP_UTF8, 0, wideArguments[index], -1, text, static_cast<int>(blockEnd - text), nullptr,
                                nullptr);
  }
  block[wideCount] = nullptr;
  LocalFree(wideArguments);
  *argumentCount = wideCount;
  return block;
}

void FreeProgramArguments(char** programArguments, char** arguments) {
  if (programArguments != arguments) free(programArguments);
}

void PrepareProcess() {}  // a file-size limit is a POSIX matter

void PrintPath(const char* path) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  std::wstring wide;
  if (GetConsoleMode(output, &mode) && AppendWide(path, strlen(path), CP_UTF8, &wide) == 0) {
    fflush(stdout);  // what printf holds goes out first
    DWORD written = 0;
    WriteConsoleW(output, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  fputs(path, stdout);
}

FILE* OpenArchiveFile(const char* path) {
  std::wstring longPath;
  if (LongPathOf(path, &longPath) != 0) return nullptr;
  return _wfopen(longPath.c_str(), L"rb");
}

int MakeFolder(const char* folderPath) {
  std::wstring longPath;
  if (LongPathOf(folderPath, &longPath) != 0) return 1;
  return _wmkdir(longPath.c_str()) == 0 ? 0 : 1;
}

int TellFileSize(FILE* file, int64_t* fileSize) {
  if (_fseeki64(file, 0, SEEK_END) != 0) return 1;
  __int64 position = _ftelli64(file);
  if (position < 0) return 1;
  *fileSize = static_cast<int64_t>(position);
  return 0;
}

bool UsesWindowsNames() { return true; }

int OpenOutputFolder(const char* folderPath, FolderHandle* folder) {
  std::wstring longPath;
  if (LongPathOf(folderPath, &longPath) != 0) return 1;
  HANDLE handle = OpenFolderOnTheWay(longPath);  // a folder, and no link
  if (handle == INVALID_HANDLE_VALUE) return 1;
  *folder = reinterpret_cast<FolderHandle>(handle);
  return 0;
}

void CloseOutputFolder(FolderHandle folder) { CloseHandle(reinterpret_cast<HANDLE>(folder)); }

CreateResult CreateOutputFile(FolderHandle folder, const char* filePath, size_t namePosition, FileHandle* file) {
  (void)folder;
  OpenedFile* opened = static_cast<OpenedFile*>(calloc(1, sizeof(OpenedFile)));
  if (opened == nullptr) return kFileNotCreated;
  std::wstring longPath;
  if (PrepareFolderFile(filePath, namePosition, &longPath, opened) != 0) {
    free(opened);
    return kFilePassedOver;
  }
  return CreateAtLongPath(longPath, opened, file);
}

CreateResult CreateArchiveFile(const char* archivePath, FileHandle* file) {
  OpenedFile* opened = static_cast<OpenedFile*>(calloc(1, sizeof(OpenedFile)));
  if (opened == nullptr) return kFileNotCreated;
  std::wstring longPath;
  if (LongPathOf(archivePath, &longPath) != 0 || PathSaysLink(longPath)) {
    free(opened);
    return kFilePassedOver;
  }
  return CreateAtLongPath(longPath, opened, file);
}

int WriteOutputFile(FileHandle file, const char* bytes, uint64_t byteCount) {
  const uint64_t kLargestWrite = 1u << 30;
  HANDLE handle = reinterpret_cast<OpenedFile*>(file)->file;
  while (byteCount > 0) {
    DWORD chunk = static_cast<DWORD>(byteCount < kLargestWrite ? byteCount : kLargestWrite);
    DWORD written = 0;
    if (!WriteFile(handle, bytes, chunk, &written, nullptr) || written == 0) return 1;
    bytes += written;
    byteCount -= written;
  }
  return 0;
}

int FinishOutputFile(FileHandle file) {
  bool keptEarlier = false;
  return FinishReplacing(reinterpret_cast<OpenedFile*>(file), false, &keptEarlier);
}

int FinishOutputFileKeepingEarlier(FileHandle file, bool* keptEarlier) {
  return FinishReplacing(reinterpret_cast<OpenedFile*>(file), true, keptEarlier);
}

void AbandonOutputFile(FileHandle file) {
  OpenedFile* opened = reinterpret_cast<OpenedFile*>(file);
  CloseHandle(opened->file);
  DeleteFileW(opened->temporaryPath != nullptr ? opened->temporaryPath : opened->finalPath);
  ReleaseOpenedFile(opened);
}

int OpenFolder(const char* folderPath, FolderHandle* folder) {
  std::wstring longPath;
  if (LongPathOf(folderPath, &longPath) != 0) return 1;
  HANDLE handle = CreateFileW(longPath.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 1;
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(handle);
    return 1;
  }
  *folder = reinterpret_cast<FolderHandle>(handle);
  return 0;
}

InputResult OpenInputFile(FolderHandle folder, const char* filePath, size_t namePosition, FileHandle* file,
                          uint64_t* fileSize) {
  (void)folder;
  std::wstring longPath;
  size_t folderLength = 0;
  if (BuildLongPath(filePath, namePosition, CP_ACP, &longPath, &folderLength) != 0) return kInputUnreadable;
  if (AnyLinkOnTheWay(longPath, folderLength)) return kInputThroughLink;
  OpenedFile* opened = static_cast<OpenedFile*>(calloc(1, sizeof(OpenedFile)));
  if (opened == nullptr) return kInputUnreadable;
  if (HoldFoldersOnTheWay(longPath, folderLength, opened) != 0) {
    free(opened);
    return kInputUnreadable;
  }
  opened->file = CreateFileW(longPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  BY_HANDLE_FILE_INFORMATION information;
  bool isPlainFile = opened->file != INVALID_HANDLE_VALUE && GetFileType(opened->file) == FILE_TYPE_DISK &&
                     GetFileInformationByHandle(opened->file, &information) &&
                     (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  if (!isPlainFile) {
    if (opened->file != INVALID_HANDLE_VALUE) CloseHandle(opened->file);
    ReleaseOpenedFile(opened);
    return kInputUnreadable;
  }
  *fileSize = static_cast<uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
  *file = reinterpret_cast<FileHandle>(opened);
  return kInputOpened;
}

InputResult MeasureInputFile(FolderHandle folder, const char* filePath, size_t namePosition, uint64_t* fileSize) {
  FileHandle file = 0;
  InputResult opened = OpenInputFile(folder, filePath, namePosition, &file, fileSize);
  if (opened == kInputOpened) CloseInputFile(file);
  return opened;
}

int ReadInputFile(FileHandle file, char* bytes, uint64_t byteCount) {
  const uint64_t kLargestRead = 1u << 30;
  HANDLE handle = reinterpret_cast<OpenedFile*>(file)->file;
  while (byteCount > 0) {
    DWORD chunk = static_cast<DWORD>(byteCount < kLargestRead ? byteCount : kLargestRead);
    DWORD got = 0;
    if (!ReadFile(handle, bytes, chunk, &got, nullptr) || got == 0) return 1;
    bytes += got;
    byteCount -= got;
  }
  return 0;
}

void CloseInputFile(FileHandle file) {
  OpenedFile* opened = reinterpret_cast<OpenedFile*>(file);
  CloseHandle(opened->file);
  ReleaseOpenedFile(opened);
}
