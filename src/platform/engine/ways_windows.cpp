/*
 * Opens folders and files by their wide paths, keeps the folders on the way to a file open while
 * it is used, and turns system errors into the engine's results. HoldFoldersOnTheWay fills a
 * HeldFile with folder handles, CreateTemporaryFile adds the temporary path, and ReleaseHeldFile
 * gives back both. A temporary file starts out marked for deletion where the volume allows it, so
 * the mark has to be cleared with SetDeletedOnClose before the handle closes if the file is to
 * stay.
 */
#include "ways_windows.h"

#include <aclapi.h>
#include <cstdlib>

// INVALID_FILE_ATTRIBUTES has every bit set, the link bit among them, so it is ruled out first: a
// path that cannot be asked does not say "link".
bool SaysLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool PathSaysLink(const std::wstring& path) { return SaysLink(GetFileAttributesW(path.c_str())); }

HANDLE OpenFolderOnTheWay(const std::wstring& folderPath) {
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS, and
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target. Without
  // FILE_SHARE_DELETE nobody can rename or delete the folder while the handle is open.
  HANDLE folder =
      CreateFileW(folderPath.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return folder;
  BY_HANDLE_FILE_INFORMATION information = {};
  bool isPlainFolder = GetFileInformationByHandle(folder, &information) &&
                       (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                       !SaysLink(information.dwFileAttributes) && !PathSaysLink(folderPath);
  if (isPlainFolder) return folder;
  CloseHandle(folder);
  // Set after CloseHandle, so that the clean-up cannot replace it. OutputFailure reads the first
  // error as kOutputThroughLink and the second as kOutputFolderMissing; where the query failed,
  // the attributes are still 0 and give the second.
  SetLastError((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ERROR_CANT_ACCESS_FILE
                                                                              : ERROR_DIRECTORY);
  return INVALID_HANDLE_VALUE;
}

// With "\\?\C:\out\a\b.txt" and a `folderLength` of 11, which counts the backslash after "out",
// this opens "\\?\C:\out\a" and holds one handle. `held->folders` is overwritten, so it must own
// nothing on entry.
int HoldFoldersOnTheWay(const std::wstring& longPath, size_t folderLength, HeldFile* held) {
  size_t separatorCount = 0;
  for (size_t position = folderLength; position < longPath.size(); ++position) {
    if (longPath[position] == L'\\') ++separatorCount;
  }
  held->folderCount = 0;
  // One more than needed, because malloc may answer a size of 0 with null, which would look like a
  // failure here.
  held->folders = static_cast<HANDLE*>(malloc((separatorCount + 1) * sizeof(HANDLE)));
  if (held->folders == nullptr) return 1;
  for (size_t position = folderLength; position < longPath.size(); ++position) {
    if (longPath[position] != L'\\') continue;
    HANDLE folder = OpenFolderOnTheWay(longPath.substr(0, position));
    if (folder == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();  // why, for the caller
      ReleaseFolders(held);
      SetLastError(error);
      return 1;
    }
    // Counted only once it is open, so that ReleaseFolders closes just the handles that were
    // stored.
    held->folders[held->folderCount++] = folder;
  }
  return 0;
}

void ReleaseFolders(HeldFile* held) {
  for (size_t index = 0; index < held->folderCount; ++index) CloseHandle(held->folders[index]);
  free(held->folders);
  // Cleared so that ReleaseHeldFile can still run after a failed HoldFoldersOnTheWay without
  // closing or freeing anything twice.
  held->folders = nullptr;
  held->folderCount = 0;
}

bool AnyLinkOnTheWay(const std::wstring& longPath, size_t folderLength) {
  for (size_t position = folderLength; position < longPath.size(); ++position) {
    if (longPath[position] == L'\\' && PathSaysLink(longPath.substr(0, position))) return true;
  }
  return PathSaysLink(longPath);
}

// Both paths must be null or come from malloc or _wcsdup. Their pointers are not cleared, so this
// runs once for each filled HeldFile.
void ReleaseHeldFile(HeldFile* held) {
  ReleaseFolders(held);
  free(held->finalPath);
  free(held->temporaryPath);
}

OutputResult OutputFailure(DWORD error) {
  switch (error) {
    case ERROR_FILENAME_EXCED_RANGE:
      return kOutputPathTooLong;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
      return kOutputFolderMissing;
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
      return kOutputThroughLink;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kOutputDiskFull;
    case ERROR_FILE_TOO_LARGE:
      return kOutputTooBig;
    case ERROR_ACCESS_DENIED:
      return kOutputNoPermission;
    case ERROR_WRITE_PROTECT:
      return kOutputReadOnly;
    default:
      return kOutputFailed;
  }
}

FileIdentity IdentityIn(const BY_HANDLE_FILE_INFORMATION& information) {
  // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32: high
  // 1 and low 2 give 4294967298.
  return {information.dwVolumeSerialNumber,
          static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow};
}

bool IdentityOf(HANDLE handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) return false;
  *identity = IdentityIn(information);
  return true;
}

bool SameIdentity(const FileIdentity& left, const FileIdentity& right) {
  return left.volume == right.volume && left.index == right.index;
}

// A query that fails gives false, so "cannot tell" counts as not our own.
bool IsOwnFile(const std::wstring& path) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  // Takes a TOKEN_USER and, behind it, the SID its pointer leads to, so it must be aligned for a
  // pointer. A SID has at most 68 bytes.
  alignas(8) char user[256];
  DWORD userSize = 0;
  bool known = GetTokenInformation(token, TokenUser, user, sizeof user, &userSize) != 0;
  CloseHandle(token);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!known || GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  // `owner` points into `descriptor`, so the comparison comes before LocalFree.
  bool own = owner != nullptr && EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
  LocalFree(descriptor);
  return own;
}

// The share mode 0 keeps others from opening the file while the handle is open. Where the name is
// taken, CREATE_NEW fails with ERROR_FILE_EXISTS, on which CreateTemporaryFile tries its next
// name.
HANDLE CreateNewFile(const wchar_t* path, DWORD access) {
  return CreateFileW(path, access, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                     nullptr);
}

// The handle must have been opened with DELETE access.
bool SetDeletedOnClose(HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

HANDLE CreateTemporaryFile(const std::wstring& longPath, HeldFile* held) {
  // Keeps the closing backslash. The same folder means the same volume, so a later rename need not
  // copy the file.
  std::wstring folder = longPath.substr(0, longPath.rfind(L'\\') + 1);
  for (unsigned attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    char name[64];
    MakeTemporaryName(name, sizeof name, {0, GetCurrentProcessId()}, attempt);
    std::wstring temporary = folder + WidenedAscii(name);
    HANDLE file = CreateNewFile(temporary.c_str(), GENERIC_WRITE | DELETE | WRITE_DAC);
    if (file != INVALID_HANDLE_VALUE) {
      held->deletedOnClose = SetDeletedOnClose(file, true);
      held->temporaryPath = _wcsdup(temporary.c_str());
      if (held->temporaryPath != nullptr) return file;
      // Closed first, because the file is shared with nobody. If it was marked, closing has
      // already removed it; DeleteFileW is for a volume that refused the mark.
      CloseHandle(file);
      DeleteFileW(temporary.c_str());
      return INVALID_HANDLE_VALUE;
    }
    // Another name helps only where this one was taken; any other error ends the attempts.
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

bool RenameOpenFile(HANDLE file, const wchar_t* path, bool replace) {
  std::wstring systemPath = path;
  if (systemPath.compare(0, 4, L"\\\\?\\") == 0)
    systemPath.replace(0, 4, L"\\??\\");  // the same path, as the system names it
  size_t nameBytes = systemPath.size() * sizeof(wchar_t);
  // FILE_RENAME_INFO already has room for one character, so the name is followed by a 0 from
  // calloc, which FileNameLength, counted in bytes, leaves out.
  size_t size = sizeof(FILE_RENAME_INFO) + nameBytes;
  FILE_RENAME_INFO* rename = static_cast<FILE_RENAME_INFO*>(calloc(1, size));
  if (rename == nullptr) return false;
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  memcpy(rename->FileName, systemPath.c_str(), nameBytes);
  bool renamed = SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(size)) != 0;
  free(rename);
  return renamed;
}

// The halves are joined by value because a FILETIME is aligned to 4 bytes only and may not be read
// through a 64-bit pointer.
int64_t TicksOf(const FILETIME& time) {
  return static_cast<int64_t>(static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
}

int64_t ReadHandlePiece(void* source, char* piece, size_t capacity) {
  DWORD got = 0;
  // ReadFile takes a 32-bit count, so a larger request is cut: 3 GiB asks for 1073741824 bytes,
  // and the caller reads on from there. A result of 0 is the end of the file, -1 a failure.
  DWORD asked = capacity < (1u << 30) ? static_cast<DWORD>(capacity) : (1u << 30);
  return ReadFile(*static_cast<HANDLE*>(source), piece, asked, &got, nullptr) ? static_cast<int64_t>(got) : -1;
}

int64_t WriteHandlePiece(void* sink, const char* piece, size_t byteCount) {
  // Cut in the same way, so the count returned can be below `byteCount` without an error.
  DWORD asked = byteCount < (1u << 30) ? static_cast<DWORD>(byteCount) : (1u << 30);
  DWORD written = 0;
  return WriteFile(*static_cast<HANDLE*>(sink), piece, asked, &written, nullptr) ? static_cast<int64_t>(written) : -1;
}

std::wstring WidenedAscii(const char* text) {
  std::wstring wide;
  // Each byte becomes one character of the same value, which holds for ASCII only.
  for (; *text != 0; ++text) wide += static_cast<wchar_t>(*text);
  return wide;
}
