// The POSIX file engine's ways to a file, below the file calls: each file below a folder is reached from
// the folder's descriptor, one component at a time, with no link followed; why a call failed, by its
// error; and the names our temporary files take.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

#include "file_rules.h"

// The longest name of one entry in a folder, with its closing 0, that the engine takes.
const size_t kLeafNameCapacity = 1024;

// Errors that say a volume keeps no owners or modes to change, rather than that we may not.
bool VolumeKeepsNoOwners(int error);
// Errors that say a volume has no hard links (FAT, exFAT, many FUSE mounts), rather than that one failed.
bool HasNoHardLinks(int error);
// Errors that say a file system cannot flush a folder (EINVAL, ENOTSUP, ENOSYS).
bool CannotFlushFolders(int error);

int OpenFolderDescriptor(const char* folderPath, int flags);
// Opens the folder that holds the last component of `path` ("." where it has no folder part), and yields
// where that component starts; -1 with ENAMETOOLONG where the folder's path does not fit.
int OpenFolderAbove(const char* path, const char** leafName);

enum WayResult { kWayOpened, kWayMissing, kWayRefused };
// Opens the folder that holds the last component of `name`, walking down from `folder` without following
// any symbolic link; yields that folder and where the last component starts in `name`. The way is missing
// when a component does not exist, is no folder or is a link; anything else is the system's refusal.
WayResult OpenParentFolder(int folder, const char* name, int* parent, const char** leafName);
// Whether a folder on the way to `name` below `folder` is a symbolic link.
bool LinkOnTheWay(int folder, const char* name);

// Why a file could not be written, by the error of the call that failed.
OutputResult OutputFailure(int error);
// What a failed open or stat of a file to be read says, by its error.
InputResult InputFailure(int error);
// What a file found standing at a name is, for reading: only a regular file is read.
InputResult InputKind(mode_t mode);
// OpenParentFolder for a file to be read: when the way is closed, tells a link on it from a missing
// folder and from anything else.
InputResult FindInputParent(int folder, const char* name, int* parent, const char** leafName);

// This run as its temporary names name it: its PID, and the PID namespace that PID counts in (a container
// has its own), so that a clean-up elsewhere never takes a live run's file for an ended one's.
LeftoverName ThisRun();
// Creates a name of our own in a folder, made new, so that nothing standing anywhere is opened; `create`
// makes the entry at `temporaryName` and fails with EEXIST where one stands.
template <typename Create>
int CreateUnderTemporaryName(char* temporaryName, size_t capacity, Create create) {
  for (unsigned attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    MakeTemporaryName(temporaryName, capacity, ThisRun(), attempt);
    int result = create();
    if (result >= 0 || errno != EEXIST) return result;
  }
  return -1;
}

// In a folder with the sticky bit that others may write to (group members too, where the kernel's
// protected_regular says 2), a file of another user who does not own the folder. Replacing it would
// hand what we write to that user, or let them swap the file while we write.
bool IsOtherUsersFileInSharedFolder(int parent, const struct stat& standing);
// A folder of another user (not root) in a shared folder, as IsOtherUsersFileInSharedFolder judges a
// file: whoever planted it there may read what goes into it, or swap what stands in it.
bool IsOtherUsersFolderInSharedFolder(int descriptor, const char* folderPath);

// When the file was last written, in nanoseconds (FileStamp's unit on POSIX).
int64_t ModifiedOf(const struct stat& standing);
// The user the program runs as, asked of the system once: a call per file adds up over many members.
uid_t RunningUser();
// Which file `standing` is, its size and when it was last written.
FileStamp StampOf(const struct stat& standing);
// The engine's piece calls on a descriptor (`source` and `sink` point to it), EINTR retried.
int64_t ReadDescriptorPiece(void* source, char* piece, size_t capacity);
int64_t WriteDescriptorPiece(void* sink, const char* piece, size_t byteCount);
