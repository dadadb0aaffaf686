// What became of one folder the packer was given, decided along its road and told at its end.
#pragma once

#include <cstddef>

#include "format.h"
#include "member_names.h"
#include "platform_files.h"

enum PackOutcome {
  kPacked,  // the archive was written
  kNotAFolder,
  kPathTooLong,
  kNoOrderList,
  kNotAPlainList,
  kNotInFolder,     // names the listed name, whose file is missing
  kCouldNotRead,    // names the file, with the reason
  kMayNotBePacked,  // names the listed name
  kNameTooLong,     // names the listed name
  kArchiveTooBig,
  kCouldNotWriteArchive,
  kOtherUsersArchive,     // another user's file stands at the archive's name, in a folder others share
  kArchiveNotConfirmed,   // it has its name (and any .bak was made), but the disk did not confirm it
  kBackupNameTooLong,     // the file system takes no name as long as the archive's with ".bak" (or ".bak.old")
  kBackupInTheWay,        // something no copy can be kept at stands at the ".bak" name (or ".bak.old")
  kCouldNotWriteList,     // --add-new could not write the extended order list
  kListChangedMeanwhile,  // --add-new: the list was saved by someone else while the names were added
  kCouldNotReadEarlier,   // the archive it replaces could not be read, for `earlierReason`, so nothing was taken
  kPackOutOfMemory,       // told in the warning box, not on the console
};

// Why a listed file could not be read.
enum ReadReason {
  kReadFailed,  // could not be read
  kReadNoPermission,
  kReadThroughLink,
  kReadFolderAtName,
  kReadPathTooLong,
};

// Why the archive a pack replaces could not give the files the folder lacks.
enum EarlierReason {
  kEarlierArchiveDamaged,
  kEarlierArchiveUnreadable,
};

// What more a listed file missing from the folder says: nothing, that the earlier archive has no entry
// of its name either, or that a folder on its way does not exist (`missingFolder`).
enum NotInFolderDetail {
  kNoDetail,
  kNorInEarlierArchive,
  kItsFolderMissing,
};

// The most lines of a kind the packer names; past them, one line counts the rest.
const size_t kMostNamedLines = 10;

// Why --add-new left a file out of the list.
enum NotAddedReason {
  kNotAddedTooLong,
  kNotAddedCodePage,
  kNotAddedPathTooLong,
  kNotAddedByNameRule,  // the extractor's name rule refuses it, for `verdict`
};

struct NotAddedFile {
  char* name;  // the file's name below the folder, UTF-8
  NotAddedReason reason;
  NameVerdict verdict;
};

// What --add-new did before the pack; told first, whatever the pack came to.
struct AddedNames {
  size_t addedCount;
  NotAddedFile* notAdded;  // in the notice's order
  size_t notAddedCount;
};

// Names of files below a folder, as the walk found them, each its own allocation: one list, released in
// one place (ReleaseNameList).
struct NameList {
  char** names;
  size_t count;
};
void ReleaseNameList(NameList& list);

// What the earlier archive gave the pack: the first lines the folder lacked, by name, how many such lines
// there were, and how many entries took its bytes.
struct TakenFromEarlier {
  MemberName names[kMostNamedLines];  // in list order
  size_t count;
  size_t entryCount;
};

// What one step of a pack came to: its outcome and, where it failed, what it names and why. The steps
// return one each, the first failure stops the road, and the report is made from it once, at the end.
struct PackStep {
  PackOutcome outcome;
  const char* name;  // the file or listed name a failure names, as bytes
  size_t nameLength;
  ReadReason readReason;          // for kCouldNotRead
  EarlierReason earlierReason;    // for kCouldNotReadEarlier
  NotInFolderDetail notInFolder;  // for kNotInFolder: kNorInEarlierArchive, unless its folder is missing
  OutputResult writeCause;        // for kCouldNotWriteArchive and kBackupInTheWay: why, as far as the system told
  bool atSetAsideName;            // for kBackupNameTooLong and kBackupInTheWay: the ".bak.old" name, not ".bak"
};

struct PackReport {
  PackOutcome outcome;
  const char* name;  // the file or listed name the failure names, as bytes
  size_t nameLength;
  ReadReason readReason;     // for kCouldNotRead
  EarlierFile earlier;       // when packed: what became of an earlier archive
  AccessKept archiveAccess;  // when packed: what the archive could not take over from the one it replaced
  const char* archiveName;   // when packed: the archive's file name
  size_t memberCount;        // when packed: the archive's entries
  MemberName* listedTwice;   // when packed: the first of each set of lines that name one file, in list order
  size_t listedTwiceCount;
  NameList unlisted;              // when packed: the files below the folder that the pack did not read, sorted
  NotInFolderDetail notInFolder;  // for kNotInFolder
  char missingFolder[1024];       // for kItsFolderMissing: the first folder of its path that does not exist, UTF-8
  EarlierReason earlierReason;    // for kCouldNotReadEarlier
  OutputResult writeCause;        // for kCouldNotWriteArchive and kBackupInTheWay: why, as far as the system told
  bool atSetAsideName;            // for kBackupNameTooLong and kBackupInTheWay: the ".bak.old" name, not ".bak"
  const char* earlierName;        // the archive that was replaced (or was to be), for the lines that name it
  TakenFromEarlier taken;         // what the earlier archive gave
  bool leftAsItIs;                // when packed: the earlier archive held every byte, and stands as it was
  bool compressed;                // when packed: the archive is an LZ11 stream (an ".onz" file)
  uint64_t streamSize;            // ... its bytes
  uint64_t earlierStreamSize;     // ... and those of the earlier stream it replaced (0: none)
  bool otherFormLeft;             // FOLDER.onz stands too, and the pack wrote FOLDER.one, leaving it as it is
  const char* givenPath;          // the folder as it was given, for the way forward the lines suggest
  bool addedNew;                  // --add-new ran, so its way forward is not suggested again
  AddedNames added;
};

// Prints the report's line under the folder's " -> " line, or shows the warning box.
void PrintPackReport(const PackReport& report);
