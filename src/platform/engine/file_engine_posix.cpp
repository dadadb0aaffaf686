#include "file_engine_posix.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#ifdef ONE_HAVE_XATTR
#include <sys/xattr.h>
#endif

#include "kept_copy_posix.h"

// C. The new file, made where nothing stands, or beside what stands.

void ReleaseOutputFile(OutputFile* output) {
  if (output->ownsParent) close(output->parent);
  free(output);
}

void RemoveUnfinishedFile(const OutputFile* output) {
  if (output->named) unlinkat(output->parent, output->temporaryName, 0);
  if (!output->named && !output->anonymous) unlinkat(output->parent, output->finalName, 0);
}

namespace {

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
  if (RunningUser() == 0 && fchown(output->descriptor, standing->st_uid, standing->st_gid) != 0 &&
      !VolumeKeepsNoOwners(errno)) {
    return 1;
  }
  if (fchmod(output->descriptor, standing->st_mode & 0777) != 0 && !VolumeKeepsNoOwners(errno)) return 1;
  output->accessKept = CopyAccess(output, *standing);
  // An access list that shut someone out, lost, must not let them in: the owner's bits alone stay.
  if (output->accessKept == kAclNotKept) fchmod(output->descriptor, standing->st_mode & 0700);
  return 0;
}

}  // namespace

// D. What stands at the name, judged by the file's rule.

StandingFile JudgeStandingAt(int parent, const char* leafName, const struct stat& standing, const StandingRule& rule) {
  uint64_t size = static_cast<uint64_t>(standing.st_size);
  if (!RuleReadsFile(rule, size)) return kOtherFileKept;
  int descriptor = openat(parent, leafName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return kOtherFileKept;
  struct stat opened;
  StandingFile verdict = kOtherFileKept;
  if (fstat(descriptor, &opened) == 0 && opened.st_dev == standing.st_dev && opened.st_ino == standing.st_ino) {
    verdict = JudgeStandingBytes(rule, size, ReadDescriptorPiece, &descriptor);
  }
  close(descriptor);
  return verdict;
}

namespace {

// Whether a replacing file takes the replaced one's mode and access list: only from a file of the
// running user's, or when root runs (who keeps every owner). Another user's file says nothing of who may
// read ours, which then gets what a new file gets.
bool KeepsStandingAccess(const struct stat& standing) { return RunningUser() == 0 || standing.st_uid == RunningUser(); }

// Where the leaf already names something: links are passed over, folders cannot be replaced by a file,
// a regular file is judged by the file's rule where it has one, and anything else (a file, a hard link,
// a FIFO, a device node) is replaced once the new file is complete.
OutputResult CreateBesideStandingEntry(OutputFile* output) {
  struct stat standing;
  if (fstatat(output->parent, output->finalName, &standing, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT || !output->whole) return OutputFailure(errno);
    return CreateTemporaryFile(output, nullptr) == 0 ? kOutputDone : OutputFailure(errno);
  }
  if (S_ISLNK(standing.st_mode)) return kOutputThroughLink;
  if (S_ISDIR(standing.st_mode)) return kOutputFolderAtName;
  if (IsOtherUsersFileInSharedFolder(output->parent, standing)) return kOutputOtherUsersFile;
  if (output->rule != nullptr && S_ISREG(standing.st_mode)) {
    const FileStamp* judged = output->rule->judged;
    output->standing = judged != nullptr && SameStamp(*judged, StampOf(standing))
                           ? kOtherFileReplaced
                           : JudgeStandingAt(output->parent, output->finalName, standing, *output->rule);
    if (output->standing != kOtherFileReplaced) return kOutputDone;  // nothing to make
  }
  output->replaces = true;
  // A file of the program's own (made whole, not an archive) replaces only its own: nothing to take over.
  bool ownBookkeeping = output->whole && !output->durable;
  const struct stat* kept = KeepsStandingAccess(standing) && !ownBookkeeping ? &standing : nullptr;
  return CreateTemporaryFile(output, kept) == 0 ? kOutputDone : OutputFailure(errno);
}

}  // namespace

OutputResult CreateInFolder(int parent, int folder, const char* leafName, FileWay way, const StandingRule* rule,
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
  output->whole = way != kMadeAtName;
  output->durable = way == kMadeDurable;
  output->rule = rule;
  output->descriptor = -1;
  memcpy(output->finalName, leafName, leafLength + 1);
  if (!output->whole) {
    output->descriptor = openat(parent, leafName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
  OutputResult result = kOutputDone;
  if (output->descriptor < 0) {
    result = output->whole || errno == EEXIST ? CreateBesideStandingEntry(output) : OutputFailure(errno);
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

// F. The complete file takes its name (E, the kept copy, is kept_copy_posix.cpp).
namespace {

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

}  // namespace

FinishResult FinishReplacing(OutputFile* output, bool keepEarlier, EarlierFile* earlier, OutputResult* cause) {
  *earlier = kNoEarlierFile;
  int failedError = FlushAndClose(output);  // the error of the step that failed
  FinishResult result = failedError == 0 ? kFinished : kNotWritten;
  OutputResult keptCause = kOutputDone;  // why the earlier file could not be kept
  if (result == kFinished && output->replaces && keepEarlier)
    keptCause = KeepEarlierFile(output->parent, output->finalName, output->isWholeBackup, earlier);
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
