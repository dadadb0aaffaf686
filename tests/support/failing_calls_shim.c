// Preloaded into a program to make a system call fail by the kind of file it is given, as a disk or a
// file system may, whatever number of calls the program makes:
//   ONE_FAIL_FSYNC_FILE=EIO      fsync of a regular file fails with EIO (any errno name below)
//   ONE_FAIL_FSYNC_FOLDER=EINVAL fsync of a folder fails so
//   ONE_FAIL_TMPFILE=1           an open with O_TMPFILE fails with EOPNOTSUPP, as on exFAT, vfat or FUSE
//   ONE_FAIL_FSETXATTR=user.     setting an extended attribute whose name begins so fails with ENOTSUP
//   ONE_GROW_ON_OPEN=a.bin       a file of that name gets one byte more just before it is opened to be read
//   ONE_SHRINK_ON_OPEN=a.bin     ... or one byte less: as another program may change it after it was measured
//   ONE_SAVE_BEFORE_STAT=a.txt   the first time a file of that name is asked for by name (fstatat), a line
//                                is added to it first: as an editor may save it while the program runs
//   ONE_FAIL_LINKAT=EPERM        a hard link between two names fails so, as on a volume without hard links
//                                (FAT, exFAT); a nameless file is still linked in through /proc
//   ONE_KILL_IN_NAMED_WRITE=1    the first write to a regular file that has a name (not standard output or
//                                error) writes half its bytes, then the process is killed: a cut copy
//   ONE_FAIL_CREATE=EROFS        an open that would create a file (O_CREAT, O_TMPFILE) fails so, as on a
//                                volume mounted read-only, or a stick whose write-protect switch is on
//   ONE_FAIL_MKDIR=EROFS         making a folder fails so
//   ONE_UNTYPED_LISTINGS=1       a folder's listing gives no file types (DT_UNKNOWN), as ext2 made without
//                                them and some network and FUSE file systems do
//   ONE_KILL_AT_CHANGE=N         the Nth call that changes a file (a create, a write to a regular file, a
//                                link, a rename) is cut: a write after half its bytes, any other before it;
//                                the process is killed there, as a closed window or a kill cuts a run
//   ONE_STOP_IN_WRITE=BYTES      the write to a regular file (not standard output or error) that passes BYTES
//                                written to such files in all writes half its bytes, then the process stops
//                                itself (SIGSTOP): a test may cut it there, wherever the machine's load
//                                would have let it run on
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// For ONE_KILL_AT_CHANGE: whether this change is the one to cut.
static int IsCutChange(void) {
  static unsigned long changes = 0;
  const char* cut = getenv("ONE_KILL_AT_CHANGE");
  return cut != NULL && ++changes == strtoul(cut, NULL, 10);
}

static void KillHere(void) {
  raise(SIGKILL);
  _exit(137);  // where the kill does not land (the first process of a PID namespace): as abrupt an end
}

static int ErrorNamed(const char* name) {
  static const struct {
    const char* name;
    int value;
  } kErrors[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC},   {"EDQUOT", EDQUOT}, {"EINVAL", EINVAL},
                 {"ENOSYS", ENOSYS}, {"ENOTSUP", ENOTSUP}, {"EPERM", EPERM},   {"EROFS", EROFS}};
  for (size_t index = 0; index < sizeof kErrors / sizeof kErrors[0]; ++index) {
    if (strcmp(kErrors[index].name, name) == 0) return kErrors[index].value;
  }
  return EIO;
}

int fsync(int descriptor) {
  struct stat standing;
  if (fstat(descriptor, &standing) == 0) {
    const char* failure = getenv(S_ISDIR(standing.st_mode) ? "ONE_FAIL_FSYNC_FOLDER" : "ONE_FAIL_FSYNC_FILE");
    if (failure != NULL && (S_ISDIR(standing.st_mode) || S_ISREG(standing.st_mode))) {
      errno = ErrorNamed(failure);
      return -1;
    }
  }
  int (*real_fsync)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  return real_fsync(descriptor);
}

static int TmpfileRefused(int flags) { return (flags & O_TMPFILE) == O_TMPFILE && getenv("ONE_FAIL_TMPFILE") != NULL; }

static mode_t ModeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

// Grows or shrinks the file at `path` by one byte where the environment names it.
static void ResizeBeforeOpen(int folder, const char* path, int (*real_openat)(int, const char*, int, ...)) {
  const char* grow = getenv("ONE_GROW_ON_OPEN");
  const char* shrink = getenv("ONE_SHRINK_ON_OPEN");
  const char* slash = strrchr(path, '/');
  const char* leaf = slash != NULL ? slash + 1 : path;
  int grows = grow != NULL && strcmp(grow, leaf) == 0;
  int shrinks = shrink != NULL && strcmp(shrink, leaf) == 0;
  if (!grows && !shrinks) return;
  int descriptor = real_openat(folder, path, O_WRONLY | O_APPEND | O_CLOEXEC, 0);
  if (descriptor < 0) return;
  struct stat standing;
  if (grows) {
    ssize_t written = write(descriptor, "+", 1);
    (void)written;  // a case that finds the size unchanged fails on its own
  }
  if (shrinks && fstat(descriptor, &standing) == 0 && standing.st_size > 0) {
    int cut = ftruncate(descriptor, standing.st_size - 1);
    (void)cut;
  }
  close(descriptor);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  if (TmpfileRefused(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const char* createFailure = getenv("ONE_FAIL_CREATE");
  if (createFailure != NULL && ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)) {
    errno = ErrorNamed(createFailure);
    return -1;
  }
  int (*real_openat)(int, const char*, int, ...) = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
  if (((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) && IsCutChange()) KillHere();
  if ((flags & O_ACCMODE) == O_RDONLY && (flags & O_DIRECTORY) == 0) ResizeBeforeOpen(folder, path, real_openat);
  return real_openat(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return openat(folder, path, flags, mode);
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return openat(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return openat(AT_FDCWD, path, flags, mode);
}

int mkdir(const char* path, mode_t mode) {
  const char* failure = getenv("ONE_FAIL_MKDIR");
  if (failure != NULL) {
    errno = ErrorNamed(failure);
    return -1;
  }
  int (*real_mkdir)(const char*, mode_t) = (int (*)(const char*, mode_t))dlsym(RTLD_NEXT, "mkdir");
  return real_mkdir(path, mode);
}

int fsetxattr(int descriptor, const char* name, const void* value, size_t size, int flags) {
  const char* refused = getenv("ONE_FAIL_FSETXATTR");
  if (refused != NULL && strncmp(name, refused, strlen(refused)) == 0) {
    errno = ENOTSUP;
    return -1;
  }
  int (*real_fsetxattr)(int, const char*, const void*, size_t, int) =
      (int (*)(int, const char*, const void*, size_t, int))dlsym(RTLD_NEXT, "fsetxattr");
  return real_fsetxattr(descriptor, name, value, size, flags);
}

// Adds a line to the file at `path` the first time a name of the environment's is stat'ed.
static void SaveBeforeStat(int folder, const char* path) {
  static int saved = 0;
  const char* name = getenv("ONE_SAVE_BEFORE_STAT");
  const char* slash = strrchr(path, '/');
  const char* leaf = slash != NULL ? slash + 1 : path;
  if (saved || name == NULL || strcmp(name, leaf) != 0) return;
  saved = 1;
  int (*real_openat)(int, const char*, int, ...) = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
  int descriptor = real_openat(folder, path, O_WRONLY | O_APPEND | O_CLOEXEC, 0);
  if (descriptor < 0) return;
  ssize_t written = write(descriptor, "saved meanwhile\r\n", 17);
  (void)written;  // a case that finds the file unchanged fails on its own
  close(descriptor);
}

int fstatat(int folder, const char* path, struct stat* standing, int flags) {
  SaveBeforeStat(folder, path);
  int (*real_fstatat)(int, const char*, struct stat*, int) =
      (int (*)(int, const char*, struct stat*, int))dlsym(RTLD_NEXT, "fstatat");
  return real_fstatat(folder, path, standing, flags);
}

int fstatat64(int folder, const char* path, struct stat64* standing, int flags) {
  SaveBeforeStat(folder, path);
  int (*real_fstatat64)(int, const char*, struct stat64*, int) =
      (int (*)(int, const char*, struct stat64*, int))dlsym(RTLD_NEXT, "fstatat64");
  return real_fstatat64(folder, path, standing, flags);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  const char* failure = getenv("ONE_FAIL_LINKAT");
  if (failure != NULL && strncmp(from, "/proc/self/fd/", 14) != 0) {
    errno = ErrorNamed(failure);
    return -1;
  }
  int (*real_linkat)(int, const char*, int, const char*, int) =
      (int (*)(int, const char*, int, const char*, int))dlsym(RTLD_NEXT, "linkat");
  if (IsCutChange()) KillHere();
  return real_linkat(fromFolder, from, toFolder, to, flags);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  int (*real_renameat)(int, const char*, int, const char*) =
      (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
  if (IsCutChange()) KillHere();
  return real_renameat(fromFolder, from, toFolder, to);
}

// Whether `descriptor` is a regular file that has a name in a folder (a nameless one reads "(deleted)").
static int IsNamedFile(int descriptor) {
  struct stat standing;
  if (descriptor <= 2 || fstat(descriptor, &standing) != 0 || !S_ISREG(standing.st_mode)) return 0;
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
  ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return 0;
  path[length] = 0;
  return strstr(path, " (deleted)") == NULL;
}

static int IsWrittenFile(int descriptor) {
  struct stat standing;
  return descriptor > 2 && fstat(descriptor, &standing) == 0 && S_ISREG(standing.st_mode);
}

// For ONE_STOP_IN_WRITE: whether this write passes the mark, counting what the earlier ones wrote.
static int PassesStopMark(int descriptor, size_t count) {
  static unsigned long long written = 0;
  static int stopped = 0;
  const char* mark = getenv("ONE_STOP_IN_WRITE");
  if (mark == NULL || stopped || count < 2 || !IsWrittenFile(descriptor)) return 0;
  written += count;
  if (written <= strtoull(mark, NULL, 10)) return 0;
  stopped = 1;
  return 1;
}

ssize_t write(int descriptor, const void* bytes, size_t count) {
  ssize_t (*real_write)(int, const void*, size_t) = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  if (PassesStopMark(descriptor, count)) {
    ssize_t half = real_write(descriptor, bytes, count / 2);
    raise(SIGSTOP);
    return half;  // a short write, should it be let go on
  }
  if (IsWrittenFile(descriptor) && IsCutChange()) {
    real_write(descriptor, bytes, count / 2);
    KillHere();
  }
  if (getenv("ONE_KILL_IN_NAMED_WRITE") != NULL && count > 1 && IsNamedFile(descriptor)) {
    real_write(descriptor, bytes, count / 2);
    raise(SIGKILL);
    _exit(137);  // where the kill does not land (the first process of a PID namespace): as abrupt an end
  }
  return real_write(descriptor, bytes, count);
}

// For ONE_UNTYPED_LISTINGS: each entry as a listing without file types gives it.
static struct dirent* Untyped(struct dirent* entry) {
  if (entry != NULL && getenv("ONE_UNTYPED_LISTINGS") != NULL) entry->d_type = DT_UNKNOWN;
  return entry;
}

struct dirent* readdir(DIR* listing) {
  struct dirent* (*real_readdir)(DIR*) = (struct dirent * (*)(DIR*)) dlsym(RTLD_NEXT, "readdir");
  return Untyped(real_readdir(listing));
}

struct dirent64* readdir64(DIR* listing) {
  struct dirent64* (*real_readdir64)(DIR*) = (struct dirent64 * (*)(DIR*)) dlsym(RTLD_NEXT, "readdir64");
  struct dirent64* entry = real_readdir64(listing);
  if (entry != NULL && getenv("ONE_UNTYPED_LISTINGS") != NULL) entry->d_type = DT_UNKNOWN;
  return entry;
}
