#include "kept_copy_windows.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ways_windows.h"

namespace {

// Whether the caller's format takes the file at `path` for a whole archive; a file that cannot be read
// cannot be judged, and is left as it stands.
bool IsWholeBackup(const std::wstring& path, WholeBackupCheck isWhole) {
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) return true;
  int64_t fileSize = 0;
  bool whole = _fseeki64(file, 0, SEEK_END) != 0 || (fileSize = _ftelli64(file)) < 0 ||
               _fseeki64(file, 0, SEEK_SET) != 0 || isWhole(file, static_cast<uint64_t>(fileSize));
  fclose(file);
  return whole;
}

// Every byte of `source` onto `copy`.
bool CopyAllBytes(HANDLE source, HANDLE copy) {
  static char buffer[64 * 1024];
  return CopyToItsEnd(ReadHandlePiece, &source, WriteHandlePiece, &copy, buffer, sizeof buffer) == 0;
}

// A copy of the file at `path` at `copyPath`, whole or not at all: written to a temporary file beside it
// that vanishes with its handle, put on the disk, and only then renamed to `copyPath`, which it never
// replaces. The file itself is only read.
bool CopyEarlierFile(const wchar_t* path, const std::wstring& copyPath) {
  HANDLE source = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (source == INVALID_HANDLE_VALUE) return false;
  HeldFile copy = {};  // only its temporary name is used
  HANDLE file = CreateTemporaryFile(copyPath, &copy);
  bool copied = file != INVALID_HANDLE_VALUE && CopyAllBytes(source, file) && FlushFileBuffers(file) &&
                (!copy.deletedOnClose || SetDeletedOnClose(file, false)) &&
                RenameOpenFile(file, copyPath.c_str(), false);
  DWORD error = GetLastError();
  CloseHandle(source);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!copied && copy.temporaryPath != nullptr) DeleteFileW(copy.temporaryPath);
  free(copy.temporaryPath);
  SetLastError(error);
  return copied;
}

// The file at `path` kept at `backupPath`, which nothing holds: a hard link, or where the volume has
// none, a copy.
bool MakeBackup(const wchar_t* path, const std::wstring& backupPath) {
  return CreateHardLinkW(backupPath.c_str(), path, nullptr) || CopyEarlierFile(path, backupPath);
}

}  // namespace

OutputResult KeepEarlierFile(const wchar_t* finalPath, WholeBackupCheck isWhole, EarlierFile* earlier) {
  std::wstring backup = std::wstring(finalPath) + WidenedAscii(kBackupSuffix);
  DWORD attributes = GetFileAttributesW(backup.c_str());
  StandingBackup found = kNoBackupStands;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return OutputFailure(error);
  } else {
    bool other = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
    found = other ? kOtherEntryAtBackup : kRegularBackupStands;
  }
  bool whole = found == kRegularBackupStands && (isWhole == nullptr || IsWholeBackup(backup, isWhole));
  if (JudgeStandingBackup(found, whole, earlier) != 0) {
    return SaysLink(attributes) ? kOutputThroughLink : kOutputFolderAtName;
  }
  if (*earlier == kEarlierBackupStood) return kOutputDone;
  std::wstring aside = backup + WidenedAscii(kSetAsideSuffix);
  if (*earlier == kEarlierBackupSetAside && !MoveFileExW(backup.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
    *earlier = kEarlierBackupStood;  // and it still stands as it stood
    DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? kOutputFileAtName : OutputFailure(error);
  }
  return MakeBackup(finalPath, backup) ? kOutputDone : OutputFailure(GetLastError());
}
