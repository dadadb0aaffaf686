// What both file engines do alike and needs no system call: the names our temporary files take and when
// an ended run's one may go, what a ".bak" that stands comes to, the loops that read to a file's end and
// write in pieces, and the judgement of a file that stands where a member's file goes. Each engine gives
// its own calls (a piece read, a piece written); the rules are kept here once.
//
// How a finished file takes its name, side by side (FinishOutputFile); the steps differ because the
// systems give a file its name differently:
//   POSIX                                          Windows
//   1. a durable file to the disk (fsync)          1. a durable file to the disk (FlushFileBuffers)
//   2. a named file closed                         2. what stood kept at ".bak", for an archive
//   3. what stood kept at ".bak", for an archive   3. the mark that deletes it on close cleared
//   4. the name taken: a link (or, to replace,     4. a member renamed through its handle, then closed
//      a rename); an anonymous file linked in      5. else closed, then moved (written through for an
//   5. an anonymous file closed                       archive)
//   6. the folder to the disk, for an archive
// POSIX closes a named file before it takes its name, as a link or a rename needs no handle, and flushes
// the folder last, as only the folder's entry makes the name last. Windows renames a member while its
// handle is open, so that the instant in which a cut leaves it named is as short as can be, and only
// clears the mark that deletes it just before, so that a cut before leaves nothing; an archive's move
// waits for the disk itself (MOVEFILE_WRITE_THROUGH), and Windows has no folder to flush.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform_files.h"

// How a new file reaches its name: made at it where nothing stands there (a member's file), or always
// as a temporary file that takes the name only when complete (the extractor's record), and then on the
// disk first, its folder too (an archive).
enum FileWay { kMadeAtName, kMadeWhole, kMadeDurable };

// The run a temporary file of ours names: the PID namespace its PID counts in (0 on Windows, which has
// one, and where the system tells none), and the PID.
struct LeftoverName {
  uint64_t pidNamespace;
  unsigned long processId;
};
// How many names a temporary file tries before it gives up.
const unsigned kTemporaryNameAttempts = 100;
// The name our temporary files take: ".one-NS-PID-N.tmp" on POSIX, ".one-PID-N.tmp" on Windows, with
// attempt N below kTemporaryNameAttempts, every number in decimal without leading zeros.
void MakeTemporaryName(char* name, size_t capacity, const LeftoverName& run, unsigned attempt);
// Whether a file name is exactly such a name, spelled as MakeTemporaryName spells it, and whose run made it.
bool IsLeftoverName(const char* name, LeftoverName* run);
// Whether a leftover last written `secondsAgo` may be removed: a run that ended may have been cut only
// just now, and its leftover might still be wanted (ten minutes).
bool IsOldEnoughLeftover(int64_t secondsAgo);

// The name the earlier archive is kept under ("NAME.bak"), and the one a ".bak" that holds no whole
// archive is set aside to ("NAME.bak.old").
const char kBackupSuffix[] = ".bak";
const char kSetAsideSuffix[] = ".old";
// What stands at the ".bak" name when an archive is replaced.
enum StandingBackup { kNoBackupStands, kRegularBackupStands, kOtherEntryAtBackup };
// What keeping the earlier archive does, in `*earlier`: kEarlierKept (a ".bak" is made) where nothing
// stands; for a regular file, kEarlierBackupStood where it holds a whole archive (`holdsWholeArchive`,
// which the caller asks only then) and kEarlierBackupSetAside where it does not. Anything else at the
// name refuses it: 1.
int JudgeStandingBackup(StandingBackup found, bool holdsWholeArchive, EarlierFile* earlier);

// Reads up to `capacity` bytes into `piece`: how many were read, 0 at the end, -1 on a failure (the
// system's own error stands for the caller to tell why).
typedef int64_t (*ReadPiece)(void* source, char* piece, size_t capacity);
// Writes up to `byteCount` bytes: how many were written, -1 on a failure (the system's error stands).
typedef int64_t (*WritePiece)(void* sink, const char* piece, size_t byteCount);
// The most one call of the system is asked to read or write.
const uint64_t kLargestSystemTransfer = 1u << 30;

// Reads exactly `byteCount` bytes or fails; with `toItsEnd`, fails too where more follow them: the last
// read asks for one byte more (so `bytes` has room for `byteCount` + 1), and a read of a regular file
// that stops short of what it asked is its end.
int ReadExactly(ReadPiece readPiece, void* source, char* bytes, uint64_t byteCount, bool toItsEnd);
enum PiecesWritten { kAllWritten, kWriteFailed, kNothingWritten };
// Writes all of `byteCount` bytes; kWriteFailed leaves the system's error standing, kNothingWritten is a
// write that took no byte.
PiecesWritten WriteInPieces(WritePiece writePiece, void* sink, const char* bytes, uint64_t byteCount);
// Every byte `source` yields onto `sink`, through `buffer`; fails with the error of the call that failed.
int CopyToItsEnd(ReadPiece readPiece, void* source, WritePiece writePiece, void* sink, char* buffer, size_t capacity);

// Whether two stamps are one file, unchanged: the same identity, size and time.
bool SameStamp(const FileStamp& one, const FileStamp& other);
// Whether the rule has to read a regular file of `fileSize` bytes that stands: only where its size is that
// of the new bytes, of one of the rule's own, or (under `cutIsOwn`) less than the new bytes'. A file it
// need not read is kept.
bool RuleReadsFile(const StandingRule& rule, uint64_t fileSize);
// What the rule does with the regular file `readPiece` yields from `source`, `fileSize` bytes when it was
// found, read once to its end (a read that stops short of what was asked is its end): left where it holds
// exactly the new bytes; replaced where it holds a strict beginning of them under `cutIsOwn`, or bytes of
// one of the rule's own sizes and hashes; else kept. A failed read, or no memory for it, keeps it.
StandingFile JudgeStandingBytes(const StandingRule& rule, uint64_t fileSize, ReadPiece readPiece, void* source);
