#include "walk_posix.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef ONE_HAVE_FSTATFS
#include <sys/vfs.h>
#endif

// G. The walk below a folder.
namespace {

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

}  // namespace

int WalkBelow(int descriptor, const WalkVisitor& visitor) {
  int root = openat(descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // a position of its own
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
