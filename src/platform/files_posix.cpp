// The file system on POSIX. Every file below a folder is reached from the folder's descriptor, one
// component at a time, with no link followed. In this file, in order (the same as files_windows.cpp):
//   1. The file engine: the ways down to a file, files made anonymous or under a temporary name and put
//      in place once complete, the kept copy of what they replace, and the walk below a folder.
//   2. The archive read through stdio: OpenArchiveFile, TellFileSize.
//   3. Folders by path: MakeFolder (our own stand-in for the Windows runtime's _mkdir), ResolveFolderPath.
//   4. The output folder and its files, written through the engine.
//   5. The input folder and its files, read through the engine, and its walk.
#include <cerrno>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#ifdef ONE_HAVE_XATTR
#include <sys/xattr.h>
#endif
#ifdef ONE_HAVE_FSTATFS
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include "platform_files.h"
#include "standing_files.h"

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

// A file being written, with the folder it goes into and how it reaches its name at the end.
struct OutputFile {
  int descriptor;
  int parent;
  bool ownsParent;  // false when the parent is the output folder itself
  bool replaces;    // something stands at `finalName`, which the file takes the place of when complete
  bool anonymous;   // made with no name at all, so that it vanishes with the process until it is linked in
  bool named;       // written under `temporaryName` (neither anonymous nor at `finalName` itself)
  bool durable;     // on the disk, its folder too, before it is reported as written
  AccessKept accessKept;
  WholeBackupCheck isWholeBackup;  // for a file that keeps what it replaces: how a ".bak" that stands is judged
  const StandingRule* rule;        // for a member's file: what it does to a regular file that stands
  StandingFile standing;           // ... and what it did
  char finalName[1024];
  char temporaryName[64];
};

// 1. The file engine.
namespace {

// Errors that say a volume keeps no owners or modes to change, rather than that we may not.
bool VolumeKeepsNoOwners(int error) {
  return error == ENOSYS || error == EPERM || error == ENOTSUP || error == EOPNOTSUPP;
}

// Errors that say a volume has no hard links (FAT, exFAT, many FUSE mounts), rather than that one failed.
bool HasNoHardLinks(int error) {
  return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK ||
         error == EXDEV;
}

bool CannotFlushFolders(int error) {
  return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// The kernel's fs.protected_regular, or 1 (its default) where it cannot be read.
int ProtectedRegularLevel() {
  int level = 1;
  FILE* setting = fopen("/proc/sys/fs/protected_regular", "re");
  if (setting == nullptr) return level;
  if (fscanf(setting, "%d", &level) != 1) level = 1;
  fclose(setting);
  return level;
}

int WriteAll(int descriptor, const char* bytes, size_t byteCount) {
  while (byteCount > 0) {
    ssize_t written = write(descriptor, bytes, byteCount);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return 1;
    bytes += written;
    byteCount -= static_cast<size_t>(written);
  }
  return 0;
}

int OpenFolderDescriptor(const char* folderPath, int flags) {
  return open(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
}

// Opens the folder that holds the last component of `path` ("." where it has no folder part), and yields
// where that component starts; -1 with ENAMETOOLONG where the folder's path does not fit.
int OpenFolderAbove(const char* path, const char** leafName) {
  const char* slash = strrchr(path, '/');
  char parentPath[1024] = ".";
  if (slash != nullptr) {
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

// Stand-in for the Windows runtime's folder creation: one level, with the permissions the umask allows.
int _mkdir(const char* folderPath) { return mkdir(folderPath, 0777) == 0 ? 0 : -1; }

enum WayResult { kWayOpened, kWayMissing, kWayRefused };

// Opens the folder that holds the last component of `name`, walking down from `folder` without following
// any symbolic link; yields that folder and where the last component starts in `name`. The way is missing
// when a component does not exist, is no folder or is a link; anything else is the system's refusal.
WayResult OpenParentFolder(int folder, const char* name, int* parent, const char** leafName) {
  char component[1024];
  int current = folder;
  const char* start = name;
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
    int next = openat(current, component, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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

// Whether a folder on the way to `name` below `folder` is a symbolic link.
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

// Why a file could not be written, by the error of the call that failed.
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
      return kOutputNoPermission;
    default:
      return kOutputFailed;
  }
}

// What a failed open or stat of a file to be read says, by its error.
InputResult InputFailure(int error) {
  if (error == ENOENT || error == ENOTDIR) return kInputMissing;
  if (error == EACCES || error == EPERM) return kInputNoPermission;
  if (error == ELOOP) return kInputThroughLink;
  return kInputUnreadable;
}

// What a file found standing at a name is, for reading: only a regular file is read.
InputResult InputKind(mode_t mode) {
  if (S_ISREG(mode)) return kInputOpened;
  if (S_ISDIR(mode)) return kInputIsFolder;
  return S_ISLNK(mode) ? kInputThroughLink : kInputUnreadable;
}

// OpenParentFolder for a file to be read: when the way is closed, tells a link on it from a missing
// folder and from anything else.
InputResult FindInputParent(int folder, const char* name, int* parent, const char** leafName) {
  WayResult way = OpenParentFolder(folder, name, parent, leafName);
  int wayError = errno;
  if (way == kWayOpened) return kInputOpened;
  if (LinkOnTheWay(folder, name)) return kInputThroughLink;
  return way == kWayMissing ? kInputMissing : InputFailure(wayError);
}

void ReleaseOutputFile(OutputFile* output) {
  if (output->ownsParent) close(output->parent);
  free(output);
}

// Removes what an unfinished file left under a name: its temporary name, or its own where it was made
// there. An anonymous file needs nothing: it goes with its descriptor.
void RemoveUnfinishedFile(const OutputFile* output) {
  if (output->named) unlinkat(output->parent, output->temporaryName, 0);
  if (!output->named && !output->anonymous) unlinkat(output->parent, output->finalName, 0);
}

// This run as its temporary names name it: its PID, and the PID namespace that PID counts in (a container
// has its own), so that a clean-up elsewhere never takes a live run's file for an ended one's.
LeftoverName ThisRun() {
  static uint64_t pidNamespace = 0;
  static bool asked = false;
  struct stat self;
  if (!asked && stat("/proc/self/ns/pid", &self) == 0) pidNamespace = static_cast<uint64_t>(self.st_ino);
  asked = true;
  return {pidNamespace, static_cast<unsigned long>(getpid())};
}

// Creates a name of our own in a folder, made new, so that nothing standing anywhere is opened; `create`
// makes the entry at `temporaryName` and fails with EEXIST where one stands.
template <typename Create>
int CreateUnderTemporaryName(char* temporaryName, size_t capacity, Create create) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    MakeTemporaryName(temporaryName, capacity, ThisRun(), attempt);
    int result = create();
    if (result >= 0 || errno != EEXIST) return result;
  }
  return -1;
}

#ifdef ONE_HAVE_O_TMPFILE
void DescriptorPath(int descriptor, char* path, size_t capacity) {
  snprintf(path, capacity, "/proc/self/fd/%d", descriptor);
}

// A file with no name in the parent folder, which the system removes however the process ends. It can
// be given a name only through /proc, so without /proc it is not made.
int CreateAnonymousFile(OutputFile* output, mode_t mode) {
  int descriptor = openat(output->parent, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode);
  if (descriptor < 0) return -1;
  char path[64];
  DescriptorPath(descriptor, path, sizeof path);
  if (faccessat(AT_FDCWD, path, F_OK, 0) == 0) return descriptor;
  close(descriptor);
  return -1;
}

int LinkAnonymousFile(OutputFile* output, const char* name) {
  char path[64];
  DescriptorPath(output->descriptor, path, sizeof path);
  return linkat(AT_FDCWD, path, output->parent, name, AT_SYMLINK_FOLLOW);
}
#endif

#ifdef ONE_HAVE_XATTR
// A replaced file that had no access list gives the new one none: an access list the folder's default
// gave the new file would let in whom the replaced file shut out. The mode is set again, as the list's
// mask stood for its group bits.
int DropInheritedAccessList(const OutputFile* output, const struct stat& standing) {
  if (fremovexattr(output->descriptor, "system.posix_acl_access") != 0) {
    return errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP ? 0 : 1;  // none, or a volume of none
  }
  return fchmod(output->descriptor, standing.st_mode & 0777) == 0 ? 0 : 1;
}

bool IsKeptAttribute(const char* name) {
  return strncmp(name, "user.", 5) == 0 || strcmp(name, "system.posix_acl_access") == 0;
}

// Copies one attribute by name from the file `path` names to `descriptor`; 0 where it is gone meanwhile.
int CopyAttribute(const char* path, int descriptor, const char* name) {
  ssize_t size = lgetxattr(path, name, nullptr, 0);
  if (size < 0) return errno == ENODATA ? 0 : 1;
  char* value = static_cast<char*>(malloc(size > 0 ? static_cast<size_t>(size) : 1));
  if (value == nullptr) return 1;
  size = lgetxattr(path, name, value, static_cast<size_t>(size));
  int failed = size < 0 || fsetxattr(descriptor, name, value, static_cast<size_t>(size), 0) != 0;
  free(value);
  return failed;
}
#endif

// The replaced file's access list and user attributes, onto the new file. They are read through the
// parent folder's descriptor, which names that very file without following a link, and without opening
// it (the file may be one we may not read).
AccessKept CopyAccess(const OutputFile* output, const struct stat& standing) {
#ifdef ONE_HAVE_XATTR
  if (!S_ISREG(standing.st_mode)) return kAccessKept;
  char path[1100];
  snprintf(path, sizeof path, "/proc/self/fd/%d/%s", output->parent, output->finalName);
  ssize_t size = llistxattr(path, nullptr, 0);  // 0 or less: none, or a volume that keeps none
  char* names = static_cast<char*>(malloc(size > 0 ? static_cast<size_t>(size) : 1));
  if (names == nullptr) return kAclNotKept;
  AccessKept kept = kAccessKept;
  if (size > 0 && (size = llistxattr(path, names, static_cast<size_t>(size))) < 0) kept = kAclNotKept;
  bool listed = false;  // the replaced file has an access list of its own
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(strlen(names + at)) + 1) {
    const char* name = names + at;
    bool accessList = strcmp(name, "system.posix_acl_access") == 0;
    listed = listed || accessList;
    if (!IsKeptAttribute(name) || CopyAttribute(path, output->descriptor, name) == 0) continue;
    if (accessList) {
      kept = kAclNotKept;
    } else if (kept == kAccessKept) {
      kept = kAttributesNotKept;
    }
  }
  free(names);
  if (!listed && kept != kAclNotKept && DropInheritedAccessList(output, standing) != 0) kept = kAclNotKept;
  return kept;
#else
  (void)output;
  (void)standing;
  return kAccessKept;
#endif
}

// The file to be written in place of what stands at the final name, or of nothing: anonymous where the
// system allows it, else under a temporary name. A replacing file is made readable by its owner only,
// and takes the standing file's mode before anything is written to it.
int CreateTemporaryFile(OutputFile* output, const struct stat* standing) {
  mode_t mode = standing != nullptr ? 0600 : 0666;  // see KeepsStandingAccess for whose mode is taken
  output->descriptor = -1;
#ifdef ONE_HAVE_O_TMPFILE
  output->descriptor = CreateAnonymousFile(output, mode);
  output->anonymous = output->descriptor >= 0;
#endif
  if (output->descriptor < 0) {
    output->descriptor = CreateUnderTemporaryName(output->temporaryName, sizeof output->temporaryName, [output, mode] {
      return openat(output->parent, output->temporaryName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    });
    output->named = output->descriptor >= 0;
  }
  if (output->descriptor < 0) return 1;
  if (standing == nullptr) return 0;
  // Who may read it stays as it was: never the set-user-ID, set-group-ID or sticky bits of a file we
  // did not make, and the owner only where we may give it away. A volume that keeps no owners or modes
  // (FAT, exFAT, many FUSE mounts) refuses to change them, and then there is nothing to keep.
  if (geteuid() == 0 && fchown(output->descriptor, standing->st_uid, standing->st_gid) != 0 &&
      !VolumeKeepsNoOwners(errno)) {
    return 1;
  }
  if (fchmod(output->descriptor, standing->st_mode & 0777) != 0 && !VolumeKeepsNoOwners(errno)) return 1;
  output->accessKept = CopyAccess(output, *standing);
  // An access list that shut someone out, lost, must not let them in: the owner's bits alone stay.
  if (output->accessKept == kAclNotKept) fchmod(output->descriptor, standing->st_mode & 0700);
  return 0;
}

// In a folder with the sticky bit that others may write to (group members too, where the kernel's
// protected_regular says 2), a file of another user who does not own the folder. Replacing it would
// hand what we write to that user, or let them swap the file while we write.
bool IsOtherUsersFileInSharedFolder(int parent, const struct stat& standing) {
  struct stat folder;
  if (fstat(parent, &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) return false;
  if (standing.st_uid == geteuid() || standing.st_uid == folder.st_uid) return false;
  if ((folder.st_mode & S_IWOTH) != 0) return true;
  return (folder.st_mode & S_IWGRP) != 0 && ProtectedRegularLevel() >= 2;
}

// A folder of another user (not root) in a shared folder, as IsOtherUsersFileInSharedFolder judges a
// file: whoever planted it there may read what goes into it, or swap what stands in it.
bool IsOtherUsersFolderInSharedFolder(int descriptor, const char* folderPath) {
  struct stat folder;
  if (fstat(descriptor, &folder) != 0 || folder.st_uid == geteuid() || folder.st_uid == 0) return false;
  const char* leafName = nullptr;
  int parent = OpenFolderAbove(folderPath, &leafName);
  if (parent < 0) return errno == ENAMETOOLONG;  // cannot be told: refused, as nothing was written
  bool refused = IsOtherUsersFileInSharedFolder(parent, folder);
  close(parent);
  return refused;
}

// Why the folder at `folderPath` could not be opened, by the open's error and by what stands there.
OutputResult FolderFailure(const char* folderPath, int error) {
  struct stat standing;
  if (lstat(folderPath, &standing) != 0 || S_ISDIR(standing.st_mode)) return OutputFailure(error);
  return S_ISLNK(standing.st_mode) ? kOutputThroughLink : kOutputFileAtName;
}

// Whether a replacing file takes the replaced one's mode and access list: only from a file of the
// running user's, or when root runs (who keeps every owner). Another user's file says nothing of who may
// read ours, which then gets what a new file gets.
bool KeepsStandingAccess(const struct stat& standing) { return geteuid() == 0 || standing.st_uid == geteuid(); }

int64_t ModifiedOf(const struct stat& standing) {
  return static_cast<int64_t>(standing.st_mtim.tv_sec) * 1000000000 + standing.st_mtim.tv_nsec;
}

int64_t ReadDescriptorPiece(void* source, char* piece, size_t capacity) {
  for (;;) {
    ssize_t got = read(*static_cast<int*>(source), piece, capacity);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Whether the regular file `standing` found at `leafName` holds exactly `bytes`: read only where the
// sizes match, and only if it is still that file when opened.
bool HoldsBytes(int parent, const char* leafName, const struct stat& standing, const char* bytes, uint64_t byteCount) {
  if (static_cast<uint64_t>(standing.st_size) != byteCount) return false;
  int descriptor = openat(parent, leafName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat opened;
  bool same = fstat(descriptor, &opened) == 0 && opened.st_dev == standing.st_dev && opened.st_ino == standing.st_ino &&
              ReadsExactly(ReadDescriptorPiece, &descriptor, bytes, byteCount);
  close(descriptor);
  return same;
}

// Where the leaf already names something: links are passed over, folders cannot be replaced by a file,
// a regular file is judged by the file's rule where it has one, and anything else (a file, a hard link,
// a FIFO, a device node) is replaced once the new file is complete.
OutputResult CreateBesideStandingEntry(OutputFile* output) {
  struct stat standing;
  if (fstatat(output->parent, output->finalName, &standing, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT || !output->durable) return OutputFailure(errno);
    return CreateTemporaryFile(output, nullptr) == 0 ? kOutputDone : OutputFailure(errno);
  }
  if (S_ISLNK(standing.st_mode)) return kOutputThroughLink;
  if (S_ISDIR(standing.st_mode)) return kOutputFolderAtName;
  if (IsOtherUsersFileInSharedFolder(output->parent, standing)) return kOutputOtherUsersFile;
  if (output->rule != nullptr && S_ISREG(standing.st_mode)) {
    const StandingRule& rule = *output->rule;
    bool same = HoldsBytes(output->parent, output->finalName, standing, rule.bytes, rule.byteCount);
    output->standing = JudgeStandingFile(rule, same, ModifiedOf(standing));
    if (output->standing != kOtherFileReplaced) return kOutputDone;  // nothing to make
  }
  output->replaces = true;
  const struct stat* kept = KeepsStandingAccess(standing) ? &standing : nullptr;
  return CreateTemporaryFile(output, kept) == 0 ? kOutputDone : OutputFailure(errno);
}

// Starts the file `leafName` in `parent`, which it then owns unless it is `folder`. A `durable` file is
// never written at its own name; any other is made new there where nothing stands. Where `rule` leaves
// or keeps what stands, `*file` is null.
OutputResult CreateInFolder(int parent, int folder, const char* leafName, bool durable, const StandingRule* rule,
                            OutputFile** file, StandingFile* standing) {
  OutputFile* output = static_cast<OutputFile*>(calloc(1, sizeof(OutputFile)));
  size_t leafLength = strlen(leafName);
  if (output == nullptr || leafLength == 0 || leafLength >= sizeof output->finalName) {
    OutputResult refusal = output == nullptr || leafLength == 0 ? kOutputFailed : kOutputPathTooLong;
    if (parent != folder) close(parent);
    free(output);
    return refusal;
  }
  output->parent = parent;
  output->ownsParent = parent != folder;
  output->durable = durable;
  output->rule = rule;
  output->descriptor = -1;
  memcpy(output->finalName, leafName, leafLength + 1);
  if (!durable) {
    output->descriptor = openat(parent, leafName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
  OutputResult result = kOutputDone;
  if (output->descriptor < 0) {
    result = durable || errno == EEXIST ? CreateBesideStandingEntry(output) : OutputFailure(errno);
  }
  if (result != kOutputDone) {
    if (output->descriptor >= 0) close(output->descriptor);
    if (output->named) unlinkat(parent, output->temporaryName, 0);
    ReleaseOutputFile(output);
    return result;
  }
  if (standing != nullptr) *standing = output->standing;
  if (output->descriptor < 0) {  // the rule left or kept what stands
    ReleaseOutputFile(output);
    output = nullptr;
  }
  *file = output;
  return kOutputDone;
}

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
  for (;;) {
    ssize_t got = read(source, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got < 0;
    if (WriteAll(copy, buffer, static_cast<size_t>(got)) != 0) return 1;
  }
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

// A ".bak" that stands already: a regular file that holds a whole archive is the first earlier one, and
// stays; another user's in a shared folder is no copy of ours, and refused; one that is not whole (cut
// short, or no archive at all) goes to ".bak.old", never deleted, and the earlier archive takes its name.
OutputResult KeepBesideStandingBackup(OutputFile* output, const char* backupName, const struct stat& backup,
                                      WholeBackupCheck isWhole, EarlierFile* earlier) {
  if (!S_ISREG(backup.st_mode)) return kOutputFailed;
  if (IsOtherUsersFileInSharedFolder(output->parent, backup)) return kOutputOtherUsersFile;
  *earlier = kEarlierBackupStood;
  if (isWhole == nullptr || IsWholeBackup(output->parent, backupName, isWhole)) return kOutputDone;
  char asideName[sizeof output->finalName + 8];
  snprintf(asideName, sizeof asideName, "%s.old", backupName);
  if (TakeNameWithoutReplacing(output->parent, backupName, asideName) != 0) return OutputFailure(errno);
  *earlier = kEarlierBackupSetAside;
  return MakeBackup(output->parent, output->finalName, backupName);
}

// What stood at the final name, kept under that name with ".bak" added, before the new file takes the
// name, so that no earlier copy is ever overwritten (see KeepBesideStandingBackup for one that stands).
OutputResult KeepEarlierFile(OutputFile* output, WholeBackupCheck isWhole, EarlierFile* earlier) {
  char backupName[sizeof output->finalName + 4];
  snprintf(backupName, sizeof backupName, "%s.bak", output->finalName);
  struct stat backup;
  if (fstatat(output->parent, backupName, &backup, AT_SYMLINK_NOFOLLOW) == 0) {
    return KeepBesideStandingBackup(output, backupName, backup, isWhole, earlier);
  }
  if (errno != ENOENT) return OutputFailure(errno);
  *earlier = kEarlierKept;
  return MakeBackup(output->parent, output->finalName, backupName);
}

// Gives the complete file its final name. Where nothing stood there, a link: it fails, rather than
// replaces, what another program put there meanwhile.
int TakeFinalName(OutputFile* output) {
  int parent = output->parent;
#ifdef ONE_HAVE_O_TMPFILE
  if (output->anonymous) {
    if (!output->replaces) return LinkAnonymousFile(output, output->finalName) == 0 ? 0 : 1;
    // A name for the instant between the link and the rename, which only a cut in that instant leaves.
    if (CreateUnderTemporaryName(output->temporaryName, sizeof output->temporaryName,
                                 [output] { return LinkAnonymousFile(output, output->temporaryName); }) != 0) {
      return 1;
    }
    output->named = true;
  }
#endif
  if (output->replaces) return renameat(parent, output->temporaryName, parent, output->finalName) == 0 ? 0 : 1;
  if (linkat(parent, output->temporaryName, parent, output->finalName, 0) == 0) {
    unlinkat(parent, output->temporaryName, 0);
    return 0;
  }
  // A file system without hard links still renames.
  if (errno == EEXIST) return 1;
  return renameat(parent, output->temporaryName, parent, output->finalName) == 0 ? 0 : 1;
}

// Puts the complete file at its name, in place of what stood there; with `keepEarlier`, what stood there
// is kept first. A durable file reaches the disk before it takes the name, and the folder after.
// The first steps of finishing: a durable file to the disk, and a named one closed (an anonymous one
// stays open to be linked in); the error of the step that failed, or 0.
int FlushAndClose(OutputFile* output) {
  int failedError = output->durable && fsync(output->descriptor) != 0 ? errno : 0;
  if (!output->anonymous) {
    if (close(output->descriptor) != 0 && failedError == 0) failedError = errno;
    output->descriptor = -1;
  }
  return failedError;
}

FinishResult FinishReplacing(OutputFile* output, bool keepEarlier, EarlierFile* earlier, OutputResult* cause) {
  *earlier = kNoEarlierFile;
  int failedError = FlushAndClose(output);  // the error of the step that failed
  FinishResult result = failedError == 0 ? kFinished : kNotWritten;
  OutputResult keptCause = kOutputDone;  // why the earlier file could not be kept
  if (result == kFinished && output->replaces && keepEarlier)
    keptCause = KeepEarlierFile(output, output->isWholeBackup, earlier);
  if (keptCause != kOutputDone) result = kEarlierNotKept;
  bool moved = false;
  if (result == kFinished && (output->anonymous || output->named)) {
    moved = TakeFinalName(output) == 0;
    if (!moved) {
      result = kNotPutInPlace;
      failedError = errno;
    }
  }
  if (output->descriptor >= 0 && close(output->descriptor) != 0 && result == kFinished) {
    result = moved ? kNotConfirmed : kNotWritten;
    failedError = errno;
  }
  // A file system that cannot flush a folder says so (EINVAL, ENOTSUP, ENOSYS); the file itself is on
  // the disk.
  if (moved && output->durable && fsync(output->parent) != 0 && !CannotFlushFolders(errno) && result == kFinished) {
    result = kNotConfirmed;
    failedError = errno;
  }
  if (result != kFinished && !moved) RemoveUnfinishedFile(output);
  ReleaseOutputFile(output);
  if (cause != nullptr) {
    *cause = result == kFinished ? kOutputDone : result == kEarlierNotKept ? keptCause : OutputFailure(failedError);
  }
  return result;
}

// Whether a folder listing's entry numbers are the files' own, so that a number the caller knows may be
// taken as that file unasked: not on FUSE, nor on overlayfs, whose listings may number a file otherwise
// than its own stat does.
bool ListingNumbersTrusted(int descriptor) {
#ifdef ONE_HAVE_FSTATFS
  const long kFuseMagic = 0x65735546;
  const long kOverlayMagic = 0x794c7630;
  struct statfs volume;
  if (fstatfs(descriptor, &volume) != 0) return false;
  return static_cast<long>(volume.f_type) != kFuseMagic && static_cast<long>(volume.f_type) != kOverlayMagic;
#else
  (void)descriptor;
  return true;
#endif
}

// One folder of the walk: its listing, its volume, and where its name ends in the walk's name.
struct WalkFrame {
  DIR* entries;
  uint64_t volume;
  size_t nameLength;
};

// The walk's state on the heap: the folders open from the top down, and the name of the current entry.
struct Walk {
  WalkFrame* frames;
  size_t depth;
  size_t capacity;
  char* name;
  size_t nameCapacity;
};

// Puts `component` after the first `length` bytes of the walk's name; yields the new length, or 0.
size_t NameBelow(Walk& walk, size_t length, const char* component) {
  size_t componentLength = strlen(component);
  size_t needed = length + 1 + componentLength + 1;
  if (needed > walk.nameCapacity) {
    size_t capacity = needed > 2 * walk.nameCapacity ? needed : 2 * walk.nameCapacity;
    char* name = static_cast<char*>(realloc(walk.name, capacity));
    if (name == nullptr) return 0;
    walk.name = name;
    walk.nameCapacity = capacity;
  }
  if (length > 0) walk.name[length++] = '/';
  memcpy(walk.name + length, component, componentLength + 1);
  return length + componentLength;
}

// Opens the folder (taking `descriptor`) as the walk's innermost one.
int EnterFolder(Walk& walk, int descriptor, size_t nameLength) {
  struct stat folder;
  DIR* entries = fstat(descriptor, &folder) == 0 ? fdopendir(descriptor) : nullptr;
  if (entries != nullptr && walk.depth == walk.capacity) {
    size_t capacity = walk.capacity > 0 ? walk.capacity * 2 : 16;
    WalkFrame* frames = static_cast<WalkFrame*>(realloc(walk.frames, capacity * sizeof(WalkFrame)));
    if (frames == nullptr) {
      closedir(entries);
      return 1;
    }
    walk.frames = frames;
    walk.capacity = capacity;
  }
  if (entries == nullptr) {
    close(descriptor);
    return 1;
  }
  walk.frames[walk.depth++] = {entries, static_cast<uint64_t>(folder.st_dev), nameLength};
  return 0;
}

// One entry of the innermost folder: a folder is entered, a regular file the caller does not know is
// visited. The listing's number says "known" only where it can be trusted, and only for a file of the
// walk's own volume; anything else the file itself is asked.
int WalkEntry(Walk& walk, const struct dirent* entry, bool trusted, uint64_t rootVolume, const WalkVisitor& visitor) {
  WalkFrame frame = walk.frames[walk.depth - 1];
  int folder = dirfd(frame.entries);
  unsigned char type = entry->d_type;
  struct stat standing;
  bool asked = false;
  if (type == DT_UNKNOWN) {
    if (fstatat(folder, entry->d_name, &standing, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    asked = true;
    type = S_ISREG(standing.st_mode) ? DT_REG : S_ISDIR(standing.st_mode) ? DT_DIR : DT_UNKNOWN;
  }
  if (type != DT_REG && type != DT_DIR) return 0;  // links, FIFOs and the like
  size_t nameLength = NameBelow(walk, frame.nameLength, entry->d_name);
  if (nameLength == 0) return 1;
  if (type == DT_DIR) {
    int child = openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return child < 0 ? 1 : EnterFolder(walk, child, nameLength);
  }
  FileIdentity listed = {frame.volume, static_cast<uint64_t>(entry->d_ino)};
  if (!asked && trusted && frame.volume == rootVolume && visitor.isKnown(visitor.context, listed)) return 0;
  if (!asked && fstatat(folder, entry->d_name, &standing, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  if (!S_ISREG(standing.st_mode)) return 0;
  FileIdentity own = {static_cast<uint64_t>(standing.st_dev), static_cast<uint64_t>(standing.st_ino)};
  if (!visitor.isKnown(visitor.context, own)) visitor.visit(visitor.context, walk.name);
  return 0;
}

// Whether `knownName` in the other case opens a file in the folder that its listing does not show by
// that spelling: then the volume folds letter case.
bool FoldsLetterCaseAt(int descriptor, const char* knownName) {
  char otherCase[256];
  size_t length = strlen(knownName);
  if (length >= sizeof otherCase) return false;
  for (size_t position = 0; position <= length; ++position) {
    char letter = knownName[position];
    bool small = letter >= 'a' && letter <= 'z';
    bool capital = letter >= 'A' && letter <= 'Z';
    otherCase[position] = small ? static_cast<char>(letter - 32) : capital ? static_cast<char>(letter + 32) : letter;
  }
  struct stat standing;
  if (strcmp(otherCase, knownName) == 0 || fstatat(descriptor, otherCase, &standing, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  int listing = openat(descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // a position of its own
  DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
  if (entries == nullptr) {
    if (listing >= 0) close(listing);
    return false;
  }
  bool folds = true;
  for (struct dirent* entry = readdir(entries); entry != nullptr && folds; entry = readdir(entries)) {
    folds = strcmp(entry->d_name, otherCase) != 0;  // a file of that spelling of its own
  }
  closedir(entries);
  return folds;
}

}  // namespace

// 2. The archive read through stdio.

FILE* OpenArchiveFile(const char* path, int64_t* modified) {
  // Without blocking, so that a FIFO cannot hold the open; only a regular file is an archive to read.
  int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat opened;
  FILE* file = nullptr;
  if (fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode)) file = fdopen(descriptor, "rb");
  if (file == nullptr) close(descriptor);
  if (file != nullptr && modified != nullptr) *modified = ModifiedOf(opened);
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

// 3. Folders by path.

int MakeFolder(const char* folderPath) { return _mkdir(folderPath) == 0 ? 0 : 1; }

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

// 4. The output folder and its files.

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
  const time_t kOldEnough = 10 * 60;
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
    if (S_ISREG(standing.st_mode) && standing.st_uid == geteuid() && now - standing.st_mtime > kOldEnough && ended) {
      unlinkat(folder->descriptor, entry->d_name, 0);
    }
  }
  closedir(entries);
}

namespace {

// The rule's verdict on a file of the running user's that stands at `leafName`, found by opening it for
// the read the verdict may need: the fewest calls where a rerun finds its own files. kNothingStood where
// no such regular file stands there, which the way that creates the file then judges.
StandingFile JudgeOwnStandingFile(int parent, const char* leafName, const StandingRule& rule) {
  int descriptor = openat(parent, leafName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return kNothingStood;
  struct stat opened;
  StandingFile verdict = kNothingStood;
  if (fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid()) {
    bool same = static_cast<uint64_t>(opened.st_size) == rule.byteCount &&
                ReadsExactly(ReadDescriptorPiece, &descriptor, rule.bytes, rule.byteCount);
    verdict = JudgeStandingFile(rule, same, ModifiedOf(opened));
  }
  close(descriptor);
  return verdict;
}

OutputResult CreateBelowFolder(OutputFolder* folder, const char* name, const StandingRule* rule, OutputFile** file,
                               StandingFile* standing) {
  int parent = -1;
  const char* leafName = nullptr;
  if (OpenParentFolder(folder->descriptor, name, &parent, &leafName) != kWayOpened) {
    int wayError = errno;
    return LinkOnTheWay(folder->descriptor, name) ? kOutputThroughLink : OutputFailure(wayError);
  }
  StandingFile found = rule != nullptr ? JudgeOwnStandingFile(parent, leafName, *rule) : kNothingStood;
  if (found == kSameFileLeft || found == kOtherFileKept) {
    if (parent != folder->descriptor) close(parent);
    *standing = found;
    *file = nullptr;
    return kOutputDone;
  }
  // Judged already, or to be judged where the file is made (anything but the user's own regular file).
  if (found == kOtherFileReplaced) rule = nullptr;
  OutputResult result = CreateInFolder(parent, folder->descriptor, leafName, false, rule, file, standing);
  if (found == kOtherFileReplaced && result == kOutputDone) *standing = kOtherFileReplaced;
  return result;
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
  int parent = -1;
  const char* leafName = nullptr;
  if (OpenParentFolder(folder->descriptor, name, &parent, &leafName) != kWayOpened) return kNothingStood;
  struct stat standing;
  StandingFile found = kNothingStood;
  if (fstatat(parent, leafName, &standing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(standing.st_mode)) {
    *modified = ModifiedOf(standing);
    found = HoldsBytes(parent, leafName, standing, bytes, byteCount) ? kSameFileLeft : kOtherFileKept;
  }
  if (parent != folder->descriptor) close(parent);
  return found;
}

OutputResult CreateArchiveFile(const char* archivePath, OutputFile** file) {
  // The folder is opened even when it is the current one: it is flushed once the archive is in it.
  const char* leafName = nullptr;
  int parent = OpenFolderAbove(archivePath, &leafName);
  if (parent < 0) return OutputFailure(errno);  // ENAMETOOLONG: the path is too long
  return CreateInFolder(parent, AT_FDCWD, leafName, true, nullptr, file, nullptr);
}

OutputResult WriteOutputFile(OutputFile* file, const char* bytes, uint64_t byteCount) {
  const uint64_t kLargestWrite = 1u << 30;
  while (byteCount > 0) {
    size_t chunk = static_cast<size_t>(byteCount < kLargestWrite ? byteCount : kLargestWrite);
    ssize_t written = write(file->descriptor, bytes, chunk);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return OutputFailure(errno);
    if (written == 0) return kOutputFailed;
    bytes += written;
    byteCount -= static_cast<uint64_t>(written);
  }
  return kOutputDone;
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

// 5. The input folder, its files and its walk.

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
  if (found != kInputOpened) return found;
  *descriptor = openat(parent, leafName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  int openError = errno;
  if (parent != folder->descriptor) close(parent);
  return *descriptor < 0 ? InputFailure(openError) : kInputOpened;
}

}  // namespace

InputResult OpenInputFile(InputFolder* folder, const char* name, InputFile** file, uint64_t* fileSize) {
  int descriptor = -1;
  InputResult found = OpenForReading(folder, name, &descriptor);
  if (found != kInputOpened) return found;
  struct stat opened;
  InputResult kind = fstat(descriptor, &opened) == 0 ? InputKind(opened.st_mode) : kInputUnreadable;
  InputFile* input = kind == kInputOpened ? static_cast<InputFile*>(malloc(sizeof(InputFile))) : nullptr;
  if (input == nullptr) {
    close(descriptor);
    return kind == kInputOpened ? kInputUnreadable : kind;
  }
  input->descriptor = descriptor;
  input->identity = {static_cast<uint64_t>(opened.st_dev), static_cast<uint64_t>(opened.st_ino)};
  *fileSize = static_cast<uint64_t>(opened.st_size);
  *file = input;
  return kInputOpened;
}

namespace {

// What stands at `name` below the folder, found as OpenInputFile finds its way, without following a link
// at the name: kInputOpened where `standing` holds it.
InputResult StatInputFile(InputFolder* folder, const char* name, struct stat* standing) {
  int parent = -1;
  const char* leafName = nullptr;
  InputResult found = FindInputParent(folder->descriptor, name, &parent, &leafName);
  if (found != kInputOpened) return found;
  int statFailed = fstatat(parent, leafName, standing, AT_SYMLINK_NOFOLLOW);
  int statError = errno;
  if (parent != folder->descriptor) close(parent);
  return statFailed != 0 ? InputFailure(statError) : kInputOpened;
}

}  // namespace

InputResult MeasureInputFile(InputFolder* folder, const char* name, uint64_t* fileSize, FileIdentity* identity) {
  struct stat standing;
  InputResult found = StatInputFile(folder, name, &standing);
  if (found != kInputOpened) return found;
  InputResult kind = InputKind(standing.st_mode);
  if (kind == kInputOpened) *fileSize = static_cast<uint64_t>(standing.st_size);
  *identity = {static_cast<uint64_t>(standing.st_dev), static_cast<uint64_t>(standing.st_ino)};
  return kind;
}

InputResult OpenMeasuredFile(InputFolder* folder, const char* name, InputFile** file) {
  int descriptor = -1;
  InputResult found = OpenForReading(folder, name, &descriptor);
  if (found != kInputOpened) return found;
  InputFile* input = static_cast<InputFile*>(malloc(sizeof(InputFile)));
  if (input == nullptr) {
    close(descriptor);
    return kInputUnreadable;
  }
  input->descriptor = descriptor;
  input->identity = {0, 0};  // not asked: the caller has it from the measure
  *file = input;
  return kInputOpened;
}

int ReadInputFile(InputFile* file, char* bytes, uint64_t byteCount, bool toItsEnd) {
  const uint64_t kLargestRead = 1u << 30;
  for (;;) {
    bool last = byteCount < kLargestRead;
    if (byteCount == 0 && !toItsEnd) return 0;
    // A regular file's read that gives less than it was asked for has met the file's end.
    size_t chunk = static_cast<size_t>(last ? byteCount + (toItsEnd ? 1 : 0) : kLargestRead);
    ssize_t got = read(file->descriptor, bytes, chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || (got == 0 && byteCount > 0)) return 1;
    if (static_cast<uint64_t>(got) > byteCount) return 1;  // it grew
    bytes += got;
    byteCount -= static_cast<uint64_t>(got);
    if (byteCount == 0 && static_cast<size_t>(got) < chunk) return 0;
    if (byteCount == 0 && !toItsEnd) return 0;
  }
}

void CloseInputFile(InputFile* file) {
  close(file->descriptor);
  free(file);
}

FileIdentity InputFileIdentity(const InputFile* file) { return file->identity; }

namespace {

FileStamp StampOf(const struct stat& standing) {
  FileIdentity identity = {static_cast<uint64_t>(standing.st_dev), static_cast<uint64_t>(standing.st_ino)};
  return {identity, static_cast<uint64_t>(standing.st_size), ModifiedOf(standing)};
}

}  // namespace

int StampInputFile(const InputFile* file, FileStamp* stamp) {
  struct stat opened;
  if (fstat(file->descriptor, &opened) != 0) return 1;
  *stamp = StampOf(opened);
  return 0;
}

InputResult StampFileAt(InputFolder* folder, const char* name, FileStamp* stamp) {
  struct stat standing;
  InputResult found = StatInputFile(folder, name, &standing);
  if (found != kInputOpened) return found;
  *stamp = StampOf(standing);
  return InputKind(standing.st_mode);
}

int WalkInputFolder(InputFolder* folder, const WalkVisitor& visitor) {
  int root = openat(folder->descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // a position of its own
  if (root < 0) return 1;
  bool trusted = ListingNumbersTrusted(root);
  Walk walk = {nullptr, 0, 0, nullptr, 0};
  int failed = EnterFolder(walk, root, 0);
  uint64_t rootVolume = walk.depth > 0 ? walk.frames[0].volume : 0;
  while (walk.depth > 0) {
    const struct dirent* entry = readdir(walk.frames[walk.depth - 1].entries);
    if (entry == nullptr) {
      closedir(walk.frames[--walk.depth].entries);
    } else if (entry->d_name[0] != '.') {  // hidden, and "." and ".."
      failed |= WalkEntry(walk, entry, trusted, rootVolume, visitor);
    }
  }
  free(walk.frames);
  free(walk.name);
  return failed;
}
