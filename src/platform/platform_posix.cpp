// POSIX side of the platform layer: files and folders, with our own stand-in for the Windows folder call.
#include "platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Stand-in for the Windows runtime's folder creation: one level, with the permissions the umask allows.
int _mkdir(const char* folderPath) { return mkdir(folderPath, 0777) == 0 ? 0 : -1; }

// Opens the folder that holds the last component of `name`, walking down from `folder` without following
// any symbolic link; yields that folder and where the last component starts in `name`.
int OpenParentFolder(int folder, const char* name, int* parent, const char** leafName) {
  char component[1024];
  // The caller's `folder` is only borrowed: the walk closes just what it opened itself. With no
  // folder to enter, `*parent` is `folder` again, so callers compare the two before closing.
  int current = folder;
  const char* start = name;
  for (const char* slash = strchr(start, '/'); slash != nullptr; slash = strchr(start, '/')) {
    size_t componentLength = static_cast<size_t>(slash - start);
    if (componentLength >= sizeof component) {
      if (current != folder) close(current);
      return 1;
    }
    memcpy(component, start, componentLength);
    component[componentLength] = 0;
    start = slash + 1;
    // Empty and "." components open nothing: "a//./b.txt" opens only "a" and leaves "b.txt" as the
    // last component.
    if (componentLength == 0 || strcmp(component, ".") == 0) continue;
    // O_NOFOLLOW guards only the last component of a path, so each folder is opened by itself,
    // relative to the one before.
    int next = openat(current, component, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The folder above is needed only until this openat returns. Closing it before the failure
    // check keeps both outcomes from leaking it.
    if (current != folder) close(current);
    if (next < 0) return 1;
    current = next;
  }
  *parent = current;
  *leafName = start;
  return 0;
}

}  // namespace

char** ProgramArguments(int* argumentCount, char** arguments) {
  (void)argumentCount;
  // The caller's own array comes back, which is why FreeProgramArguments has nothing to free.
  return arguments;
}

void FreeProgramArguments(char** programArguments, char** arguments) {
  (void)programArguments;
  (void)arguments;
}

void PrintPath(const char* path) { fputs(path, stdout); }

FILE* OpenArchiveFile(const char* path) { return fopen(path, "rb"); }

int MakeFolder(const char* folderPath) { return _mkdir(folderPath) == 0 ? 0 : 1; }

int TellFileSize(FILE* file, int64_t* fileSize) {
  // The position stays at the end afterwards, so a caller must seek before reading.
  if (fseeko(file, 0, SEEK_END) != 0) return 1;
  off_t position = ftello(file);
  if (position < 0) return 1;
  *fileSize = static_cast<int64_t>(position);
  return 0;
}

bool UsesWindowsNames() { return false; }

int OpenOutputFolder(const char* folderPath, FolderHandle* folder) {
  int descriptor = open(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return 1;
  *folder = descriptor;
  return 0;
}

void CloseOutputFolder(FolderHandle folder) { close(static_cast<int>(folder)); }

int CreateOutputFile(FolderHandle folder, const char* filePath, size_t namePosition, FileHandle* file) {
  int folderDescriptor = static_cast<int>(folder);
  int parent = -1;
  const char* leafName = nullptr;
  if (OpenParentFolder(folderDescriptor, filePath + namePosition, &parent, &leafName) != 0) return 1;
  // A regular file already there is emptied and reused, while a symbolic link as the last
  // component makes the open fail.
  int descriptor = openat(parent, leafName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (parent != folderDescriptor) close(parent);
  if (descriptor < 0) return 1;
  *file = descriptor;
  return 0;
}

int WriteOutputFile(FileHandle file, const char* bytes, uint64_t byteCount) {
  const uint64_t kLargestWrite = 1u << 30;
  while (byteCount > 0) {
    // Where writes complete in full, 2.5 GiB goes out as 1, 1 and 0.5 GiB; a short write just
    // leaves more for the next turn.
    size_t chunk = static_cast<size_t>(byteCount < kLargestWrite ? byteCount : kLargestWrite);
    ssize_t written = write(static_cast<int>(file), bytes, chunk);
    // Interrupted before any byte was taken, so the same chunk is tried again.
    if (written < 0 && errno == EINTR) continue;
    // Zero counts as failure too, since a write that makes no progress could repeat forever.
    if (written <= 0) return 1;
    bytes += written;
    byteCount -= static_cast<uint64_t>(written);
  }
  return 0;
}

// Some file systems report a failed write only at close, so its result counts.
int CloseOutputFile(FileHandle file) { return close(static_cast<int>(file)) == 0 ? 0 : 1; }

void RemoveOutputFile(FolderHandle folder, const char* filePath, size_t namePosition) {
  int folderDescriptor = static_cast<int>(folder);
  int parent = -1;
  const char* leafName = nullptr;
  if (OpenParentFolder(folderDescriptor, filePath + namePosition, &parent, &leafName) != 0) return;
  // Removes the name itself, even where it is a link, and with flags 0 no folder. The result is
  // not reported.
  unlinkat(parent, leafName, 0);
  if (parent != folderDescriptor) close(parent);
}
