// Windows side of the platform layer: folder creation and Win32 files.
#include "platform.h"

#include <cstring>
#include <direct.h>
#include <windows.h>

namespace {

bool IsSeparator(char character) { return character == '/' || character == '\\'; }

// A reparse point (a symbolic link or junction) could lead out of the output folder.
bool IsReparsePoint(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Checks every folder on the way to the file, and the file itself, below the output folder.
bool PathCrossesReparsePoint(const char* filePath, size_t namePosition) {
  char prefix[1024];
  size_t pathLength = strlen(filePath);
  if (pathLength >= sizeof prefix) return true;
  memcpy(prefix, filePath, pathLength + 1);
  for (size_t position = namePosition; position <= pathLength; ++position) {
    if (position < pathLength && !IsSeparator(prefix[position])) continue;
    char saved = prefix[position];
    prefix[position] = 0;
    bool crosses = IsReparsePoint(prefix);
    prefix[position] = saved;
    if (crosses) return true;
  }
  return false;
}

}  // namespace

int MakeFolder(const char* folderPath) { return _mkdir(folderPath) == 0 ? 0 : 1; }

int TellFileSize(FILE* file, int64_t* fileSize) {
  if (_fseeki64(file, 0, SEEK_END) != 0) return 1;
  __int64 position = _ftelli64(file);
  if (position < 0) return 1;
  *fileSize = static_cast<int64_t>(position);
  return 0;
}

bool UsesWindowsNames() { return true; }

int OpenOutputFolder(const char* folderPath, FolderHandle* folder) {
  (void)folderPath;
  *folder = 0;  // Win32 files are opened by their whole path
  return 0;
}

void CloseOutputFolder(FolderHandle folder) { (void)folder; }

int CreateOutputFile(FolderHandle folder, const char* filePath, size_t namePosition, FileHandle* file) {
  (void)folder;
  if (PathCrossesReparsePoint(filePath, namePosition)) return 1;
  HANDLE handle = CreateFileA(filePath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 1;
  *file = reinterpret_cast<FileHandle>(handle);
  return 0;
}

int WriteOutputFile(FileHandle file, const char* bytes, uint64_t byteCount) {
  const uint64_t kLargestWrite = 1u << 30;
  HANDLE handle = reinterpret_cast<HANDLE>(file);
  while (byteCount > 0) {
    DWORD chunk = static_cast<DWORD>(byteCount < kLargestWrite ? byteCount : kLargestWrite);
    DWORD written = 0;
    if (!WriteFile(handle, bytes, chunk, &written, nullptr) || written == 0) return 1;
    bytes += written;
    byteCount -= written;
  }
  return 0;
}

int CloseOutputFile(FileHandle file) { return CloseHandle(reinterpret_cast<HANDLE>(file)) ? 0 : 1; }

void RemoveOutputFile(FolderHandle folder, const char* filePath, size_t namePosition) {
  (void)folder;
  if (!PathCrossesReparsePoint(filePath, namePosition)) DeleteFileA(filePath);
}
