// What became of one archive, decided by the loading and extraction phases and told by ExtractFile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "folder_paths.h"
#include "format.h"
#include "member_names.h"
#include "platform_files.h"

enum ArchiveFailure {
  kNoFailure,  // loaded, and its folder opened: what the members came to is told by the counts
  kCouldNotOpen,
  kNotAnArchive,
  kTooLarge,
  kReadFailed,
  kOutOfMemory,  // the warning box has told the user: no line
  kEndsInsideHeader,
  kPathTooLong,
  kFolderNotCreated,       // for `folderCause`
  kArchiveNamesItsFolder,  // the cut leaves the archive's own path: its folder would be the archive
  kOtherUsersFolder,       // another user's folder stands at its name, in a folder that others may write to
  kMembersDoNotFit,        // overlapping members that add up to more than the disk has free: nothing written
};

// What a folder that stood held of the extractor's record of what it wrote there.
enum RecordFound {
  kRecordNotLooked,  // the run made the folder
  kRecordUsed,
  kRecordMissing,
  kRecordBroken,  // damaged, or cut
  kRecordOfOtherVersion,
  kRecordTooLong,
  kRecordNotOwn,  // a link, no regular file, or another user's
  kRecordNotRead,
};

// The console names at most this many members of each kind, then counts the rest.
const uint32_t kMostNamedMembers = 10;

// A member the console names, with why it was not written: the first of these that applies.
struct NamedMember {
  char name[kNameFieldSize];  // as the entry holds it
  size_t nameLength;
  NameVerdict verdict;    // the name rule's refusal, or kNameSafe where the rule let it pass
  bool noSuchCharacters;  // the code page has no characters for its bytes
  OutputResult cause;     // what the system said, where the member got that far
  AccessKept accessKept;  // for a written member: what it could not take over from the file it replaced
};

// The folders the members not written for "its folder does not exist" need, each the first of its path
// that does not exist, once, in archive order: ten at most, and whether there are more.
struct MissingFolders {
  char names[kMostNamedMembers][kPathBufferSize];  // UTF-8, as the file calls name them
  uint32_t count;
  bool more;
};

// The members of one kind, in archive order: the first ones named, and how many there are in all.
struct NamedMembers {
  uint32_t count;
  NamedMember first[kMostNamedMembers];
};

struct ArchiveReport {
  ArchiveFailure failure;
  uint32_t entryCount;
  uint32_t damagedMembers;  // their data lies outside the archive, or their entry does
  bool orderListFailed;
  NamedMembers unwritten;         // members the rules refused or the system did not write in full
  NamedMembers notKept;           // members whose file a later member replaced: a notice, not a failure
  NamedMembers keptStanding;      // files that stood and may be the user's work, kept in place of members (and
                                  // the order list): a notice, not a failure
  NamedMembers replacedStanding;  // files that differed and held what this program last wrote there: replaced
  NamedMembers accessNotes;       // written files (members, the list) that lost the replaced file's ACL or attributes
  RecordFound recordFound;
  bool recordNotSaved;       // the record could not be saved, before the members or after the list ...
  OutputResult recordCause;  // ... and why
  OutputResult folderCause;  // for kFolderNotCreated: why
  MissingFolders missingFolders;
  char folderName[kPathBufferSize];  // the output folder's own name, for the lines that name it
  uint64_t neededBytes;              // for kMembersDoNotFit: what the members would add to the disk
  uint64_t freeBytes;                // ... and what it has free
};

// Adds a member to the kind's count, and to its names while there is room.
void NoteNamedMember(NamedMembers& members, const char* name, size_t nameLength, NameVerdict verdict,
                     bool noSuchCharacters, OutputResult cause, AccessKept accessKept);

// Prints the archive's lines under its " -> " line: its errors, then the members not written, then the
// members not kept; nothing for an archive written in full.
void PrintArchiveReport(const ArchiveReport& report);
