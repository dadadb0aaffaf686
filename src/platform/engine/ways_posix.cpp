/*
 * Reaches files below a folder through descriptors, judges who owns what stands there, and turns
 * errno values into the engine's results. OpenParentFolder walks a name down one component at a
 * time; FindInputParent builds on it and, where the walk fails, asks LinkOnTheWay whether a link
 * was the cause. Errno carries the reason for a failure from one function to the next, so it must
 * be read before another call can change it. ThisRun and RunningUser keep what they asked of the
 * system in static variables.
 */
#include "ways_posix.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The kernel's fs.protected_regular, or 1 (its default) where it cannot be read.
int ProtectedRegularLevel() {
  int level = 1;
  FILE* setting = fopen("/proc/sys/fs/protected_regular", "re");
  if (setting == nullptr) return level;
  if (fscanf(setting, "%d", &level) != 1) level = 1;
  fclose(setting);
  return level;
}

}  // namespace

bool VolumeKeepsNoOwners(int error) {
  return error == ENOSYS || error == EPERM || error == ENOTSUP || error == EOPNOTSUPP;
}

// EMLINK (the file has as many links as it may) and EXDEV (the two names lie on different volumes)
// count too: there as well no link can be made, whatever the volume supports.
bool HasNoHardLinks(int error) {
  return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK ||
         error == EXDEV;
}

bool CannotFlushFolders(int error) {
  return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// O_DIRECTORY makes anything but a folder fail with ENOTDIR. A link as the last component is
// followed unless `flags` holds O_NOFOLLOW.
int OpenFolderDescriptor(const char* folderPath, int flags) {
  return open(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
}

int OpenFolderAbove(const char* path, const char** leafName) {
  const char* slash = strrchr(path, '/');
  char parentPath[1024] = ".";
  if (slash != nullptr) {
    // A slash at the very start is itself the parent, so it is kept: "/a" gives "/", while "out/a"
    // gives "out", of length 3.
    size_t parentLength = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (parentLength >= sizeof parentPath) {
      errno = ENAMETOOLONG;
      return -1;
    }
    memcpy(parentPath, path, parentLength);
    parentPath[parentLength] = 0;
  }
  *leafName = slash != nullptr ? slash + 1 : path;
  return OpenFolderDescriptor(parentPath, 0);
}

// For a name without a slash `*parent` is `folder` itself, so the caller closes `*parent` only
// where the two differ. Both outputs are set only with kWayOpened.
WayResult OpenParentFolder(int folder, const char* name, int* parent, const char** leafName) {
  char component[1024];
  int current = folder;
  const char* start = name;
  // Only components with a slash behind them are opened: "a/b/c" opens "a", then "b" in it, and
  // leaves `start` at "c".
  for (const char* slash = strchr(start, '/'); slash != nullptr; slash = strchr(start, '/')) {
    size_t componentLength = static_cast<size_t>(slash - start);
    if (componentLength >= sizeof component) {
      if (current != folder) close(current);
      errno = ENAMETOOLONG;
      return kWayRefused;
    }
    memcpy(component, start, componentLength);
    component[componentLength] = 0;
    start = slash + 1;
    if (componentLength == 0 || strcmp(component, ".") == 0) continue;
    // With O_DIRECTORY beside O_NOFOLLOW a link can fail with ENOTDIR, just as a plain file does,
    // so this error alone does not tell a link.
    int next = openat(current, component, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Kept before close, which may overwrite errno.
    int openError = errno;
    if (current != folder) close(current);
    if (next < 0) {
      errno = openError;  // for the caller to tell why
      return openError == ENOENT || openError == ENOTDIR || openError == ELOOP ? kWayMissing : kWayRefused;
    }
    current = next;
  }
  *parent = current;
  *leafName = start;
  return kWayOpened;
}

// For "a/b/c" this asks "a", then "a/b", and not the last component. AT_SYMLINK_NOFOLLOW covers
// only the end of each prefix, so going from the shortest up finds a link before a longer prefix
// would pass through it.
bool LinkOnTheWay(int folder, const char* name) {
  char prefix[1024];
  size_t nameLength = strlen(name);
  if (nameLength >= sizeof prefix) return false;
  for (size_t position = 0; position < nameLength; ++position) {
    if (name[position] != '/') continue;
    memcpy(prefix, name, position);
    prefix[position] = 0;
    struct stat standing;
    if (position > 0 && fstatat(folder, prefix, &standing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(standing.st_mode)) {
      return true;
    }
  }
  return false;
}

OutputResult OutputFailure(int error) {
  switch (error) {
    case ENAMETOOLONG:
      return kOutputPathTooLong;
    case ENOENT:
    case ENOTDIR:
      return kOutputFolderMissing;
    case ELOOP:
      return kOutputThroughLink;
    case EISDIR:
      return kOutputFolderAtName;
    case ENOSPC:
    case EDQUOT:
      return kOutputDiskFull;
    case EFBIG:
      return kOutputTooBig;
    case EACCES:
    case EPERM:
      return kOutputNoPermission;
    case EROFS:
      return kOutputReadOnly;
    default:
      return kOutputFailed;
  }
}

InputResult InputFailure(int error) {
  if (error == ENOENT || error == ENOTDIR) return kInputMissing;
  if (error == EACCES || error == EPERM) return kInputNoPermission;
  if (error == ELOOP) return kInputThroughLink;
  return kInputUnreadable;
}

InputResult InputKind(mode_t mode) {
  if (S_ISREG(mode)) return kInputFound;
  if (S_ISDIR(mode)) return kInputIsFolder;
  return S_ISLNK(mode) ? kInputThroughLink : kInputUnreadable;
}

InputResult FindInputParent(int folder, const char* name, int* parent, const char** leafName) {
  WayResult way = OpenParentFolder(folder, name, parent, leafName);
  // Taken before LinkOnTheWay, whose fstatat calls may change errno.
  int wayError = errno;
  if (way == kWayOpened) return kInputFound;
  if (LinkOnTheWay(folder, name)) return kInputThroughLink;
  return way == kWayMissing ? kInputMissing : InputFailure(wayError);
}

// The inode of the /proc entry tells one PID namespace from another; it is asked once and stays 0
// where it cannot be read. The PID is taken anew at each call.
LeftoverName ThisRun() {
  static uint64_t pidNamespace = 0;
  static bool asked = false;
  struct stat self;
  if (!asked && stat("/proc/self/ns/pid", &self) == 0) pidNamespace = static_cast<uint64_t>(self.st_ino);
  asked = true;
  return {pidNamespace, static_cast<unsigned long>(getpid())};
}

// In a folder of root's with mode 1777, user 1000 gets true for a file of user 1001, but false for
// one of root's, who owns the folder. With mode 1770 the first answer is true only at level 2.
bool IsOtherUsersFileInSharedFolder(int parent, const struct stat& standing) {
  struct stat folder;
  if (fstat(parent, &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) return false;
  if (standing.st_uid == RunningUser() || standing.st_uid == folder.st_uid) return false;
  if ((folder.st_mode & S_IWOTH) != 0) return true;
  return (folder.st_mode & S_IWGRP) != 0 && ProtectedRegularLevel() >= 2;
}

bool IsOtherUsersFolderInSharedFolder(int descriptor, const char* folderPath) {
  struct stat folder;
  if (fstat(descriptor, &folder) != 0 || folder.st_uid == RunningUser() || folder.st_uid == 0) return false;
  const char* leafName = nullptr;
  int parent = OpenFolderAbove(folderPath, &leafName);
  if (parent < 0) return errno == ENAMETOOLONG;  // cannot be told: refused, as nothing was written
  bool refused = IsOtherUsersFileInSharedFolder(parent, folder);
  close(parent);
  return refused;
}

// Counted from 1970, 64 signed bits of nanoseconds last until the year 2262.
int64_t ModifiedOf(const struct stat& standing) {
  return static_cast<int64_t>(standing.st_mtim.tv_sec) * 1000000000 + standing.st_mtim.tv_nsec;
}

uid_t RunningUser() {
  // Asked once; constant-initialized, so that no guard (and no C++ runtime for it) is needed.
  static uid_t user = static_cast<uid_t>(-1);
  // The value -1 marks "not asked yet"; no user has it as an ID.
  if (user == static_cast<uid_t>(-1)) user = geteuid();
  return user;
}

FileStamp StampOf(const struct stat& standing) {
  FileIdentity identity = {static_cast<uint64_t>(standing.st_dev), static_cast<uint64_t>(standing.st_ino)};
  return {identity, static_cast<uint64_t>(standing.st_size), ModifiedOf(standing)};
}

int64_t ReadDescriptorPiece(void* source, char* piece, size_t capacity) {
  for (;;) {
    ssize_t got = read(*static_cast<int*>(source), piece, capacity);
    // The count may be less than `capacity`, and 0 is the end of the file.
    if (got >= 0 || errno != EINTR) return got;
  }
}

int64_t WriteDescriptorPiece(void* sink, const char* piece, size_t byteCount) {
  for (;;) {
    ssize_t written = write(*static_cast<int*>(sink), piece, byteCount);
    // The count may be less than `byteCount`; the rest is left to the caller.
    if (written >= 0 || errno != EINTR) return written;
  }
}
