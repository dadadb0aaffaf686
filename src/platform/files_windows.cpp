// The file system on Windows. Paths travel as UTF-8 and meet the system only here, in their wide long
// form, so that no character is lost and no 260-character limit applies. In this file, in order (the
// same as files_posix.cpp):
//   1. The file engine: folders held open on the way down to a file, files made as temporary files that
//      vanish with their handle and put in place once complete, the kept copy of what they replace, and
//      the walk below a folder.
//   2. The archive read through stdio: OpenArchiveFile, TellFileSize.
//   3. Folders by path: MakeFolder, ResolveFolderPath.
//   4. The output folder and its files, written through the engine.
//   5. The input folder and its files, read through the engine, and its walk.
#include <cstdlib>
#include <cstring>
#include <direct.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>
#include <aclapi.h>

#include "code_pages_windows.h"
#include "platform_files.h"
#include "file_rules.h"
#include "windows_paths.h"

// A folder opened once, with its own long form (ending in "\"), below which each of its files is named.
struct FolderWithPath {
  HANDLE handle;
  wchar_t* longPath;
};

struct OutputFolder {
  FolderWithPath place;
};

struct InputFolder {
  FolderWithPath place;
};

// A file being written or read, with every folder between its folder and it held open (without delete
// sharing), so that none of them can be swapped for a link while the file is used beneath it.
struct HeldFile {
  HANDLE file;
  size_t folderCount;
  HANDLE* folders;
  wchar_t* finalPath;
  wchar_t* temporaryPath;  // null when the file was made new at its own name
  bool deletedOnClose;     // the temporary file vanishes with its handle, however the process ends
  bool replaces;           // something stands at `finalPath`, which the file takes the place of
  bool durable;            // on the disk before it takes its name
  AccessKept accessKept;   // whether a replacing file took the replaced one's access list
};

struct OutputFile {
  HeldFile held;
  WholeBackupCheck isWholeBackup;  // for a file that keeps what it replaces: how a ".bak" that stands is judged
  const StandingRule* rule;        // for a member's file: what it does to a regular file that stands
  StandingFile standing;           // ... and what it did
};

struct InputFile {
  HeldFile held;
  FileIdentity identity;
};

// 1. The file engine.
namespace {

bool SaysLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Wine shows a Linux link by the path's attributes while a handle may follow it, so the path is asked too.
bool PathSaysLink(const std::wstring& path) { return SaysLink(GetFileAttributesW(path.c_str())); }

// Why a file could not be written, by the error of the call that failed.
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
    case ERROR_WRITE_PROTECT:
      return kOutputNoPermission;
    default:
      return kOutputFailed;
  }
}

// A folder on the way that is a file, or a link, is no way: the error says which, as the system would.
HANDLE OpenFolderOnTheWay(const std::wstring& folderPath) {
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
  SetLastError((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ERROR_CANT_ACCESS_FILE
                                                                              : ERROR_DIRECTORY);
  return INVALID_HANDLE_VALUE;
}

FileIdentity IdentityIn(const BY_HANDLE_FILE_INFORMATION& information) {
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

void ReleaseFolders(HeldFile* held) {
  for (size_t index = 0; index < held->folderCount; ++index) CloseHandle(held->folders[index]);
  free(held->folders);
  held->folders = nullptr;
  held->folderCount = 0;
}

// Opens each folder below the folder on the way to the file, refusing any that is a link.
int HoldFoldersOnTheWay(const std::wstring& longPath, size_t folderLength, HeldFile* held) {
  size_t separatorCount = 0;
  for (size_t position = folderLength; position < longPath.size(); ++position) {
    if (longPath[position] == L'\\') ++separatorCount;
  }
  held->folderCount = 0;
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
    held->folders[held->folderCount++] = folder;
  }
  return 0;
}

// Whether the path, or a folder on its way below the first `folderLength` characters, says "link".
bool AnyLinkOnTheWay(const std::wstring& longPath, size_t folderLength) {
  for (size_t position = folderLength; position < longPath.size(); ++position) {
    if (longPath[position] == L'\\' && PathSaysLink(longPath.substr(0, position))) return true;
  }
  return PathSaysLink(longPath);
}

// The file's long path, checked to lie below its folder, and the folders on its way held open; or why
// the name has no place to go.
OutputResult PrepareFolderFile(const wchar_t* folderLongPath, const char* name, std::wstring* longPath,
                               HeldFile* held) {
  std::wstring folder = folderLongPath;
  if (BuildFileLongPath(folder, name, longPath) != 0) return kOutputLeavesFolder;
  if (HoldFoldersOnTheWay(*longPath, folder.size(), held) != 0) {
    DWORD error = GetLastError();
    return AnyLinkOnTheWay(*longPath, folder.size()) ? kOutputThroughLink : OutputFailure(error);
  }
  if (!PathSaysLink(*longPath)) return kOutputDone;
  ReleaseFolders(held);
  return kOutputThroughLink;
}

void ReleaseHeldFile(HeldFile* held) {
  ReleaseFolders(held);
  free(held->finalPath);
  free(held->temporaryPath);
}

HANDLE CreateNewFile(const wchar_t* path, DWORD access) {
  return CreateFileW(path, access, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                     nullptr);
}

bool SetDeletedOnClose(HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// A name of our own beside the file, made new, so that nothing standing anywhere is opened. It is marked
// to be deleted when its handle closes, so that the system removes it however the process ends, until it
// is complete; where the volume refuses the mark, it stays a plain file that only we remove.
HANDLE CreateTemporaryFile(const std::wstring& longPath, HeldFile* held) {
  std::wstring folder = longPath.substr(0, longPath.rfind(L'\\') + 1);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::wstring temporary =
        folder + L".one-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt) + L".tmp";
    HANDLE file = CreateNewFile(temporary.c_str(), GENERIC_WRITE | DELETE | WRITE_DAC);
    if (file != INVALID_HANDLE_VALUE) {
      held->deletedOnClose = SetDeletedOnClose(file, true);
      held->temporaryPath = _wcsdup(temporary.c_str());
      if (held->temporaryPath != nullptr) return file;
      CloseHandle(file);
      DeleteFileW(temporary.c_str());
      return INVALID_HANDLE_VALUE;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

// Whether the file at `path` is owned by the user this process runs as.
bool IsOwnFile(const std::wstring& path) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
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
  bool own = owner != nullptr && EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
  LocalFree(descriptor);
  return own;
}

// The replaced file's access list, onto the file that replaces it, protected from inheritance as the
// original was. A volume that keeps none (FAT) has nothing to keep; one that gives a list but takes none
// on the new file has not kept it.
AccessKept CopyAccessList(const std::wstring& standingPath, HANDLE file) {
  HANDLE standing =
      CreateFileW(standingPath.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (standing == INVALID_HANDLE_VALUE) return kAccessKept;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD got = GetSecurityInfo(standing, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                              &descriptor);
  CloseHandle(standing);
  if (got != ERROR_SUCCESS) return kAccessKept;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                      : UNPROTECTED_DACL_SECURITY_INFORMATION);
  DWORD set = SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr, list, nullptr);
  LocalFree(descriptor);
  return set == ERROR_SUCCESS ? kAccessKept : kAclNotKept;
}

int64_t TicksOf(const FILETIME& time) {
  return static_cast<int64_t>(static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
}

int64_t ReadHandlePiece(void* source, char* piece, size_t capacity) {
  DWORD got = 0;
  DWORD asked = capacity < (1u << 30) ? static_cast<DWORD>(capacity) : (1u << 30);
  return ReadFile(*static_cast<HANDLE*>(source), piece, asked, &got, nullptr) ? static_cast<int64_t>(got) : -1;
}

// Whether the file found at `longPath` with `standing` holds exactly `bytes`: read only where the sizes
// match, and never through a link.
bool HoldsBytes(const std::wstring& longPath, const WIN32_FILE_ATTRIBUTE_DATA& standing, const char* bytes,
                uint64_t byteCount) {
  if ((static_cast<uint64_t>(standing.nFileSizeHigh) << 32 | standing.nFileSizeLow) != byteCount) return false;
  HANDLE file = CreateFileW(longPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool same = ReadsExactly(ReadHandlePiece, &file, bytes, byteCount);
  CloseHandle(file);
  return same;
}

// Where the name already stands (or, for a durable file, wherever it goes): links are passed over,
// folders cannot be replaced by a file, a plain file is judged by the file's rule where it has one, and
// anything else is replaced once the new file is complete.
OutputResult CreateBesideStandingEntry(const std::wstring& longPath, OutputFile* output) {
  HeldFile* held = &output->held;
  WIN32_FILE_ATTRIBUTE_DATA standing;
  DWORD attributes = GetFileAttributesExW(longPath.c_str(), GetFileExInfoStandard, &standing)
                         ? standing.dwFileAttributes
                         : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (!held->durable || (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)) {
      return OutputFailure(error);
    }
  } else if (SaysLink(attributes)) {
    return kOutputThroughLink;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return kOutputFolderAtName;
  } else {
    if (output->rule != nullptr) {
      const StandingRule& rule = *output->rule;
      bool same = HoldsBytes(longPath, standing, rule.bytes, rule.byteCount);
      output->standing = JudgeStandingFile(rule, same, TicksOf(standing.ftLastWriteTime));
      if (output->standing != kOtherFileReplaced) return kOutputDone;  // nothing to make
    }
    held->replaces = true;
  }
  held->file = CreateTemporaryFile(longPath, held);
  if (held->file == INVALID_HANDLE_VALUE) return OutputFailure(GetLastError());
  if (held->replaces) held->accessKept = CopyAccessList(longPath, held->file);
  return kOutputDone;
}

bool IsFolderAt(const std::wstring& longPath) {
  DWORD attributes = GetFileAttributesW(longPath.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Makes the file new at `longPath` (a durable one never), or beside what stands there; `output` is
// released on failure, and where the file's rule leaves or keeps what stands (`*file` is then null).
OutputResult CreateAtLongPath(const std::wstring& longPath, bool durable, OutputFile* output, OutputFile** file,
                              StandingFile* standing) {
  HeldFile* held = &output->held;
  OutputResult result = kOutputDone;
  held->durable = durable;
  held->finalPath = _wcsdup(longPath.c_str());
  held->file = INVALID_HANDLE_VALUE;
  if (held->finalPath == nullptr) {
    result = kOutputFailed;
  } else if (durable) {
    result = CreateBesideStandingEntry(longPath, output);
  } else {
    held->file = CreateNewFile(longPath.c_str(), GENERIC_WRITE);
    DWORD error = held->file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (error == ERROR_FILE_EXISTS) {
      result = CreateBesideStandingEntry(longPath, output);
    } else if (error == ERROR_ACCESS_DENIED && IsFolderAt(longPath)) {
      result = kOutputFolderAtName;  // as some volumes refuse a file over a folder
    } else if (error != ERROR_SUCCESS) {
      result = OutputFailure(error);
    }
  }
  if (standing != nullptr) *standing = output->standing;
  if (result != kOutputDone || held->file == INVALID_HANDLE_VALUE) {  // failed, or the rule left what stands
    ReleaseHeldFile(held);
    free(output);
    if (result == kOutputDone) *file = nullptr;
    return result;
  }
  *file = output;
  return kOutputDone;
}

// Renames the open file to `path` (a long path, "\\?\" and the rest), replacing what stands there only
// with `replace`.
bool RenameOpenFile(HANDLE file, const wchar_t* path, bool replace) {
  std::wstring systemPath = path;
  if (systemPath.compare(0, 4, L"\\\\?\\") == 0)
    systemPath.replace(0, 4, L"\\??\\");  // the same path, as the system names it
  size_t nameBytes = systemPath.size() * sizeof(wchar_t);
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
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(source, buffer, sizeof buffer, &got, nullptr)) return false;
    if (got == 0) return true;
    DWORD written = 0;
    if (!WriteFile(copy, buffer, got, &written, nullptr) || written != got) return false;
  }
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

// What stood at the final name, kept under that name with ".bak" added, before the new file takes the
// name, so that no earlier copy is overwritten. A plain file at ".bak" that holds a whole archive is the
// first earlier one, and stays; one that does not goes to ".bak.old", never deleted, and the earlier
// archive takes its name. Fails when anything else stands there or no copy can be made.
int KeepEarlierFile(const HeldFile* held, WholeBackupCheck isWhole, EarlierFile* earlier) {
  std::wstring backup = std::wstring(held->finalPath) + L".bak";
  DWORD attributes = GetFileAttributesW(backup.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return 1;
    *earlier = kEarlierKept;
    return MakeBackup(held->finalPath, backup) ? 0 : 1;
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return 1;
  }
  *earlier = kEarlierBackupStood;
  if (isWhole == nullptr || IsWholeBackup(backup, isWhole)) return 0;
  if (!MoveFileExW(backup.c_str(), (backup + L".old").c_str(), MOVEFILE_WRITE_THROUGH)) return 1;
  *earlier = kEarlierBackupSetAside;
  return MakeBackup(held->finalPath, backup) ? 0 : 1;
}

// Closes the file and moves it over what stood at its name, with `keepEarlier` keeping that first. The
// mark that deletes the temporary file is cleared only just before the move. A member is renamed through
// its own handle, at once, so that the instant in which a cut would leave it named is as short as can be.
// A durable file is on the disk before it moves, and the move waits for the disk too. Where nothing stood,
// the move fails rather than replaces what another program put there meanwhile.
FinishResult FinishReplacing(OutputFile* output, bool keepEarlier, EarlierFile* earlier, OutputResult* cause) {
  HeldFile* held = &output->held;
  *earlier = kNoEarlierFile;
  FinishResult result = held->durable && !FlushFileBuffers(held->file) ? kNotWritten : kFinished;
  DWORD failedError = result == kFinished ? ERROR_SUCCESS : GetLastError();  // of the step that failed
  if (result == kFinished && held->replaces && keepEarlier &&
      KeepEarlierFile(held, output->isWholeBackup, earlier) != 0) {
    result = kEarlierNotKept;
    failedError = GetLastError();
  }
  if (result == kFinished && held->deletedOnClose && !SetDeletedOnClose(held->file, false)) {
    result = kNotWritten;
    failedError = GetLastError();
  }
  bool moved = result == kFinished && held->temporaryPath != nullptr && !held->durable &&
               RenameOpenFile(held->file, held->finalPath, held->replaces);
  if (!CloseHandle(held->file) && result == kFinished) {
    result = moved ? kNotConfirmed : kNotWritten;
    failedError = GetLastError();
  }
  if (result == kFinished && !moved && held->temporaryPath != nullptr) {
    DWORD flags = (held->replaces ? MOVEFILE_REPLACE_EXISTING : 0) | (held->durable ? MOVEFILE_WRITE_THROUGH : 0);
    if (!MoveFileExW(held->temporaryPath, held->finalPath, flags)) {
      result = kNotPutInPlace;
      failedError = GetLastError();
    }
  }
  if (result != kFinished && !moved) {
    DeleteFileW(held->temporaryPath != nullptr ? held->temporaryPath : held->finalPath);
  }
  ReleaseHeldFile(held);
  free(output);
  if (cause != nullptr) *cause = result == kFinished ? kOutputDone : OutputFailure(failedError);
  return result;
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
  *result = kInputOpened;
  return input;
}

// The identity of the file at `longPath`, asked of the file itself.
bool OwnIdentity(const std::wstring& longPath, FileIdentity* identity) {
  HANDLE file =
      CreateFileW(longPath.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool found = IdentityOf(file, identity);
  CloseHandle(file);
  return found;
}

// A folder the walk has yet to read: its long path, and its name below the walked folder.
struct PendingFolder {
  std::wstring longPath;
  std::string name;
};

// Reads one folder's entries into the walk's one buffer: each file the caller does not know is visited,
// each folder is added to `pending`. A listing's number that the caller knows is taken as that file
// (volumes that give none give 0, which no file has); any other file is asked for its own.
int WalkOneFolder(const PendingFolder& folder, char* entries, size_t entriesSize, std::vector<PendingFolder>& pending,
                  const WalkVisitor& visitor) {
  HANDLE handle = OpenFolderOnTheWay(folder.longPath);  // a folder, and no link
  if (handle == INVALID_HANDLE_VALUE) return 1;
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) {
    CloseHandle(handle);
    return 1;
  }
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(handle, kind, entries, static_cast<DWORD>(entriesSize))) {
    kind = FileIdBothDirectoryInfo;
    for (size_t offset = 0;;) {
      const FILE_ID_BOTH_DIR_INFO* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(entries + offset);
      std::wstring wideName(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      bool skipped = wideName == L"." || wideName == L".." ||
                     (entry->FileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
      std::string below = folder.name.empty() ? "" : folder.name + "/";
      if (!skipped && AppendInUtf8(wideName, &below) == 0) {
        std::wstring longPath = folder.longPath + L"\\" + wideName;
        FileIdentity listed = {information.dwVolumeSerialNumber, static_cast<uint64_t>(entry->FileId.QuadPart)};
        FileIdentity own = {};
        if ((entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          pending.push_back({longPath, below});
        } else if (!(listed.index != 0 && visitor.isKnown(visitor.context, listed)) &&
                   !(OwnIdentity(longPath, &own) && visitor.isKnown(visitor.context, own))) {
          visitor.visit(visitor.context, below.c_str());
        }
      }
      if (entry->NextEntryOffset == 0) break;
      offset += entry->NextEntryOffset;
    }
  }
  int failed = GetLastError() != ERROR_NO_MORE_FILES ? 1 : 0;
  CloseHandle(handle);
  return failed;
}

}  // namespace

// 2. The archive read through stdio.

FILE* OpenArchiveFile(const char* path, int64_t* modified) {
  std::wstring longPath;
  if (BuildLongPath(path, &longPath) != 0) return nullptr;
  FILE* file = _wfopen(longPath.c_str(), L"rb");
  if (file == nullptr) return nullptr;
  // Only a file on a disk is an archive to read: not NUL, a console or a pipe.
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  FILETIME written;
  if (GetFileType(handle) == FILE_TYPE_DISK &&
      (modified == nullptr || GetFileTime(handle, nullptr, nullptr, &written))) {
    if (modified != nullptr) *modified = TicksOf(written);
    return file;
  }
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

// 3. Folders by path.

int MakeFolder(const char* folderPath) {
  std::wstring longPath;
  if (BuildLongPath(folderPath, &longPath) != 0) return 1;
  return _wmkdir(longPath.c_str()) == 0 ? 0 : 1;
}

FolderPathResult ResolveFolderPath(const char* givenPath, char* folderPath, size_t capacity) {
  std::string resolved;
  if (ResolveFolderPath(givenPath, &resolved) != 0 || resolved.empty()) return kFolderHasNoName;
  if (resolved.size() >= capacity) return kFolderPathTooLong;
  memcpy(folderPath, resolved.c_str(), resolved.size() + 1);
  return kFolderPathResolved;
}

// 4. The output folder and its files.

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
  CloseFolderWithPath(&folder->place);
  free(folder);
}

bool FoldsLetterCase(OutputFolder*, const char*) { return true; }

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
  const uint64_t kOldEnough = 10ull * 60 * 10000000;  // ten minutes in 100-nanosecond ticks
  uint64_t nowTicks = static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
  do {
    std::string name;
    LeftoverName run = {};
    uint64_t changed =
        static_cast<uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32 | found.ftLastWriteTime.dwLowDateTime;
    bool plainFile = (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (!plainFile || AppendInUtf8(found.cFileName, &name) != 0 || !IsLeftoverName(name.c_str(), &run) ||
        nowTicks - changed <= kOldEnough) {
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

OutputResult CreateBelowFolder(OutputFolder* folder, const char* name, const StandingRule* rule, OutputFile** file,
                               StandingFile* standing) {
  OutputFile* output = static_cast<OutputFile*>(calloc(1, sizeof(OutputFile)));
  if (output == nullptr) return kOutputFailed;
  output->rule = rule;
  std::wstring longPath;
  OutputResult prepared = PrepareFolderFile(folder->place.longPath, name, &longPath, &output->held);
  if (prepared != kOutputDone) {
    free(output);
    return prepared;
  }
  return CreateAtLongPath(longPath, false, output, file, standing);
}

}  // namespace

OutputResult CreateOutputFile(OutputFolder* folder, const char* name, OutputFile** file) {
  return CreateBelowFolder(folder, name, nullptr, file, nullptr);
}

OutputResult CreateOutputFileOver(OutputFolder* folder, const char* name, const StandingRule& rule, OutputFile** file,
                                  StandingFile* standing) {
  *standing = kNothingStood;
  return CreateBelowFolder(folder, name, &rule, file, standing);
}

StandingFile CompareStandingFile(OutputFolder* folder, const char* name, const char* bytes, uint64_t byteCount,
                                 int64_t* modified) {
  std::wstring longPath;
  WIN32_FILE_ATTRIBUTE_DATA standing;
  if (BuildFileLongPath(folder->place.longPath, name, &longPath) != 0 ||
      !GetFileAttributesExW(longPath.c_str(), GetFileExInfoStandard, &standing) ||
      (standing.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return kNothingStood;
  }
  *modified = TicksOf(standing.ftLastWriteTime);
  return HoldsBytes(longPath, standing, bytes, byteCount) ? kSameFileLeft : kOtherFileKept;
}

OutputResult CreateArchiveFile(const char* archivePath, OutputFile** file) {
  OutputFile* output = static_cast<OutputFile*>(calloc(1, sizeof(OutputFile)));
  if (output == nullptr) return kOutputFailed;
  std::wstring longPath;
  OutputResult refusal = BuildLongPath(archivePath, &longPath) != 0 ? kOutputFailed : kOutputThroughLink;
  if (refusal == kOutputFailed || PathSaysLink(longPath)) {
    free(output);
    return refusal;
  }
  return CreateAtLongPath(longPath, true, output, file, nullptr);
}

OutputResult WriteOutputFile(OutputFile* file, const char* bytes, uint64_t byteCount) {
  const uint64_t kLargestWrite = 1u << 30;
  while (byteCount > 0) {
    DWORD chunk = static_cast<DWORD>(byteCount < kLargestWrite ? byteCount : kLargestWrite);
    DWORD written = 0;
    if (!WriteFile(file->held.file, bytes, chunk, &written, nullptr)) return OutputFailure(GetLastError());
    if (written == 0) return kOutputFailed;
    bytes += written;
    byteCount -= written;
  }
  return kOutputDone;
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

// 5. The input folder, its files and its walk.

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
  return kInputOpened;
}

InputResult MeasureInputFile(InputFolder* folder, const char* name, uint64_t* fileSize, FileIdentity* identity) {
  InputFile* file = nullptr;
  InputResult opened = OpenInputFile(folder, name, &file, fileSize);
  if (opened != kInputOpened) return opened;
  *identity = file->identity;
  CloseInputFile(file);
  return opened;
}

InputResult OpenMeasuredFile(InputFolder* folder, const char* name, InputFile** file) {
  uint64_t fileSize = 0;  // Windows tells it with the handle's information, which the open asks anyway
  return OpenInputFile(folder, name, file, &fileSize);
}

int ReadInputFile(InputFile* file, char* bytes, uint64_t byteCount, bool toItsEnd) {
  const uint64_t kLargestRead = 1u << 30;
  for (;;) {
    bool last = byteCount < kLargestRead;
    if (byteCount == 0 && !toItsEnd) return 0;
    // A file's read that gives less than it was asked for has met the file's end.
    DWORD chunk = static_cast<DWORD>(last ? byteCount + (toItsEnd ? 1 : 0) : kLargestRead);
    DWORD got = 0;
    if (!ReadFile(file->held.file, bytes, chunk, &got, nullptr) || (got == 0 && byteCount > 0)) return 1;
    if (got > byteCount) return 1;  // it grew
    bytes += got;
    byteCount -= got;
    if (byteCount == 0 && (got < chunk || !toItsEnd)) return 0;
  }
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
  uint64_t modified = static_cast<uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32 |
                      information.ftLastWriteTime.dwLowDateTime;
  return {IdentityIn(information), size, static_cast<int64_t>(modified)};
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
  return kInputOpened;
}

int WalkInputFolder(InputFolder* folder, const WalkVisitor& visitor) {
  std::wstring longPath = folder->place.longPath;
  while (!longPath.empty() && longPath.back() == L'\\') longPath.pop_back();
  // One buffer for the whole walk, and the folders still to read on the heap: no depth can exhaust the stack.
  const size_t kEntriesSize = 64 * 1024;
  char* entries = static_cast<char*>(malloc(kEntriesSize));
  if (entries == nullptr) return 1;
  std::vector<PendingFolder> pending = {{longPath, ""}};
  int failed = 0;
  while (!pending.empty()) {
    PendingFolder next = pending.back();
    pending.pop_back();
    failed |= WalkOneFolder(next, entries, kEntriesSize, pending, visitor);
  }
  free(entries);
  return failed;
}
