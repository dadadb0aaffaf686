// What became of one archive, decided by the loading and extraction phases and told by ExtractFile.
#pragma once

#include <cstdint>

enum ArchiveFailure {
  kNoFailure,
  kCouldNotOpen,
  kNotAnArchive,
  kTooLarge,
  kReadFailed,
  kOutOfMemory,  // the warning box has told the user: no line
  kEndsInsideHeader,
  kPathTooLong,
  kFolderNotCreated,
  kMembersDamaged,
  kMembersNotWritten,
  kOrderListNotWritten,
};

struct ArchiveReport {
  ArchiveFailure failure;
  uint32_t missingMembers;  // damaged, or not written in full
  uint32_t entryCount;
  bool orderListFailed;  // told after the members' line, so that neither loss hides the other
};

// Prints the failure's line under the archive's " -> " line, if it has one.
void PrintArchiveReport(const ArchiveReport& report);
