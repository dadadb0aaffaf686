#include "file_engine_windows.h"

#include <aclapi.h>
#include <cstdlib>

#include "kept_copy_windows.h"
#include "windows_paths.h"

// C. The new file, made where nothing stands, or beside what stands.
OutputResult PrepareFolderFile(const wchar_t* folderLongPath, const char* name, const SystemName& systemName,
                               std::wstring* longPath, HeldFile* held) {
  std::wstring folder = folderLongPath;
  int built = systemName.made ? BuildFileLongPathOfUnits(folder, reinterpret_cast<const wchar_t*>(systemName.units),
                                                         systemName.unitCount, longPath)
                              : BuildFileLongPath(folder, name, longPath);
  if (built != 0) return kOutputLeavesFolder;
  if (HoldFoldersOnTheWay(*longPath, folder.size(), held) != 0) {
    DWORD error = GetLastError();
    return AnyLinkOnTheWay(*longPath, folder.size()) ? kOutputThroughLink : OutputFailure(error);
  }
  if (!PathSaysLink(*longPath)) return kOutputDone;
  ReleaseFolders(held);
  return kOutputThroughLink;
}

// D. What stands at the name, judged by the file's rule.
namespace {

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

}  // namespace

FileStamp StampOfAttributes(const WIN32_FILE_ATTRIBUTE_DATA& standing) {
  // The attributes give no file index without opening the file: its creation time stands in for which
  // file it is (a file put in place of another by a rename has its own).
  FileIdentity identity = {0, static_cast<uint64_t>(TicksOf(standing.ftCreationTime))};
  uint64_t size = static_cast<uint64_t>(standing.nFileSizeHigh) << 32 | standing.nFileSizeLow;
  return {identity, size, TicksOf(standing.ftLastWriteTime)};
}

StandingFile JudgeStandingAt(const std::wstring& longPath, const WIN32_FILE_ATTRIBUTE_DATA& standing,
                             const StandingRule& rule) {
  uint64_t size = static_cast<uint64_t>(standing.nFileSizeHigh) << 32 | standing.nFileSizeLow;
  if (!RuleReadsFile(rule, size)) return kOtherFileKept;
  HANDLE file = CreateFileW(longPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return kOtherFileKept;
  StandingFile verdict = JudgeStandingBytes(rule, size, ReadHandlePiece, &file);
  CloseHandle(file);
  return verdict;
}

namespace {

// Where the name already stands (or, for a file made whole, wherever it goes): links are passed over,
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
    if (!held->whole || (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)) {
      return OutputFailure(error);
    }
  } else if (SaysLink(attributes)) {
    return kOutputThroughLink;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return kOutputFolderAtName;
  } else {
    if (output->rule != nullptr) {
      const FileStamp* judged = output->rule->judged;
      output->standing = judged != nullptr && SameStamp(*judged, StampOfAttributes(standing))
                             ? kOtherFileReplaced
                             : JudgeStandingAt(longPath, standing, *output->rule);
      if (output->standing != kOtherFileReplaced) return kOutputDone;  // nothing to make
    }
    held->replaces = true;
  }
  held->file = CreateTemporaryFile(longPath, held);
  if (held->file == INVALID_HANDLE_VALUE) return OutputFailure(GetLastError());
  // A file of the program's own (made whole, not an archive) replaces only its own: nothing to take over.
  if (held->replaces && !(held->whole && !held->durable)) held->accessKept = CopyAccessList(longPath, held->file);
  return kOutputDone;
}

bool IsFolderAt(const std::wstring& longPath) {
  DWORD attributes = GetFileAttributesW(longPath.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

OutputResult CreateAtLongPath(const std::wstring& longPath, FileWay way, OutputFile* output, OutputFile** file,
                              StandingFile* standing) {
  HeldFile* held = &output->held;
  OutputResult result = kOutputDone;
  held->whole = way != kMadeAtName;
  held->durable = way == kMadeDurable;
  held->finalPath = _wcsdup(longPath.c_str());
  held->file = INVALID_HANDLE_VALUE;
  if (held->finalPath == nullptr) {
    result = kOutputFailed;
  } else if (held->whole) {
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

// F. The complete file takes its name (E, the kept copy, is kept_copy_windows.cpp).
// The mark that deletes the temporary file is cleared only just before the move. A member is renamed through
// its own handle, at once, so that the instant in which a cut would leave it named is as short as can be.
// A durable file is on the disk before it moves, and the move waits for the disk too. Where nothing stood,
// the move fails rather than replaces what another program put there meanwhile.
FinishResult FinishReplacing(OutputFile* output, bool keepEarlier, EarlierFile* earlier, OutputResult* cause) {
  HeldFile* held = &output->held;
  *earlier = kNoEarlierFile;
  FinishResult result = held->durable && !FlushFileBuffers(held->file) ? kNotWritten : kFinished;
  DWORD failedError = result == kFinished ? ERROR_SUCCESS : GetLastError();  // of the step that failed
  OutputResult keptCause = kOutputDone;                                      // why the earlier file could not be kept
  if (result == kFinished && held->replaces && keepEarlier) {
    keptCause = KeepEarlierFile(held->finalPath, output->isWholeBackup, earlier);
  }
  if (keptCause != kOutputDone) result = kEarlierNotKept;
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
  if (cause != nullptr) {
    *cause = result == kFinished ? kOutputDone : result == kEarlierNotKept ? keptCause : OutputFailure(failedError);
  }
  return result;
}
