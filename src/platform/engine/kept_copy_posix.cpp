#include "kept_copy_posix.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ways_posix.h"

namespace {

// Gives the file at `temporaryName` the name `copyName`, never in place of what stands there: a link
// where the volume has them, else a rename that replaces nothing.
int TakeNameWithoutReplacing(int folder, const char* temporaryName, const char* copyName) {
  if (linkat(folder, temporaryName, folder, copyName, 0) == 0) {
    unlinkat(folder, temporaryName, 0);
    return 0;
  }
  if (errno == EEXIST || !HasNoHardLinks(errno)) return 1;
#ifdef ONE_HAVE_RENAMEAT2
  if (renameat2(folder, temporaryName, folder, copyName, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return 1;
#endif
  // A volume with neither (some FUSE mounts): only a name that nothing took meanwhile.
  struct stat standing;
  if (fstatat(folder, copyName, &standing, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return 1;
  }
  return renameat(folder, temporaryName, folder, copyName) == 0 ? 0 : 1;
}

// Every byte of `source` onto `copy`; fails with the error of the call that failed.
int CopyAllBytes(int source, int copy) {
  char buffer[64 * 1024];
  return CopyToItsEnd(ReadDescriptorPiece, &source, WriteDescriptorPiece, &copy, buffer, sizeof buffer);
}

// A copy of the file `name` in `folder` at `copyName`, whole or not at all: made under a temporary name
// of our own, put on the disk, and only then given `copyName`, so that a cut leaves the temporary (an
// ended run's leftover) and never a short copy at that name. The file itself is only read.
int CopyEarlierFile(int folder, const char* name, const char* copyName) {
  int source = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat standing;
  if (source < 0 || fstat(source, &standing) != 0 || !S_ISREG(standing.st_mode)) {
    if (source >= 0) close(source);
    return 1;
  }
  char temporaryName[64];
  int copy = CreateUnderTemporaryName(temporaryName, sizeof temporaryName, [&] {
    return openat(folder, temporaryName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, standing.st_mode & 0666);
  });
  if (copy < 0) {
    close(source);
    return 1;
  }
  int failed = CopyAllBytes(source, copy);
  if (!failed && fsync(copy) != 0 && errno != EINVAL) failed = 1;
  int copyError = errno;
  if (close(copy) != 0 && !failed) failed = 1, copyError = errno;
  close(source);
  if (!failed && TakeNameWithoutReplacing(folder, temporaryName, copyName) != 0) failed = 1, copyError = errno;
  if (failed) {
    unlinkat(folder, temporaryName, 0);
    errno = copyError;
  }
  return failed;
}

// The file at `name` kept at `backupName`, which nothing holds: a hard link, or where the volume has
// none, a copy.
OutputResult MakeBackup(int folder, const char* name, const char* backupName) {
  if (linkat(folder, name, folder, backupName, 0) == 0) return kOutputDone;
  if (!HasNoHardLinks(errno)) return OutputFailure(errno);
  return CopyEarlierFile(folder, name, backupName) == 0 ? kOutputDone : OutputFailure(errno);
}

// Whether the caller's format takes the file at `name` for a whole archive; a file that cannot be read
// cannot be judged, and is left as it stands.
bool IsWholeBackup(int folder, const char* name, WholeBackupCheck isWhole) {
  int descriptor = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat opened;
  FILE* file = descriptor >= 0 && fstat(descriptor, &opened) == 0 ? fdopen(descriptor, "rb") : nullptr;
  if (file == nullptr) {
    if (descriptor >= 0) close(descriptor);
    return true;
  }
  bool whole = isWhole(file, static_cast<uint64_t>(opened.st_size));
  fclose(file);
  return whole;
}

}  // namespace

OutputResult KeepEarlierFile(int parent, const char* finalName, WholeBackupCheck isWhole, EarlierFile* earlier) {
  char backupName[kLeafNameCapacity + sizeof kBackupSuffix];
  snprintf(backupName, sizeof backupName, "%s%s", finalName, kBackupSuffix);
  struct stat backup;
  StandingBackup found = kNoBackupStands;
  if (fstatat(parent, backupName, &backup, AT_SYMLINK_NOFOLLOW) == 0) {
    found = S_ISREG(backup.st_mode) ? kRegularBackupStands : kOtherEntryAtBackup;
  } else if (errno != ENOENT) {
    return OutputFailure(errno);
  }
  // Another user's ".bak" in a shared folder is no copy of ours.
  if (found == kRegularBackupStands && IsOtherUsersFileInSharedFolder(parent, backup)) return kOutputOtherUsersFile;
  bool whole = found == kRegularBackupStands && (isWhole == nullptr || IsWholeBackup(parent, backupName, isWhole));
  if (JudgeStandingBackup(found, whole, earlier) != 0) {
    return S_ISDIR(backup.st_mode)   ? kOutputFolderAtName
           : S_ISLNK(backup.st_mode) ? kOutputThroughLink
                                     : kOutputFileAtName;
  }
  if (*earlier == kEarlierBackupStood) return kOutputDone;
  if (*earlier == kEarlierBackupSetAside) {
    char asideName[sizeof backupName + sizeof kSetAsideSuffix];
    snprintf(asideName, sizeof asideName, "%s%s", backupName, kSetAsideSuffix);
    if (TakeNameWithoutReplacing(parent, backupName, asideName) != 0) {
      *earlier = kEarlierBackupStood;  // and it still stands as it stood
      return errno == EEXIST ? kOutputFileAtName : OutputFailure(errno);
    }
  }
  return MakeBackup(parent, finalName, backupName);
}
