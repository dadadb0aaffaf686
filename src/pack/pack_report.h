// What became of one folder the packer was given, decided along its road and told at its end.
#pragma once

#include <cstddef>

#include "platform_files.h"

enum PackOutcome {
  kPacked,  // the archive was written
  kNotAFolder,
  kPathTooLong,
  kNoOrderList,
  kNotAPlainList,
  kCouldNotRead,    // names the file
  kMayNotBePacked,  // names the listed name
  kNameTooLong,     // names the listed name
  kArchiveTooBig,
  kCouldNotWriteArchive,
  kPackOutOfMemory,  // told in the warning box, not on the console
};

struct PackReport {
  PackOutcome outcome;
  const char* name;  // the file or listed name the failure names, as bytes
  size_t nameLength;
  EarlierFile earlier;      // when packed: what became of an earlier archive
  const char* archiveName;  // when packed: the archive's file name
  size_t memberCount;       // when packed: the archive's entries
  char** unlistedNames;     // when packed: the files below the folder that the pack did not read, sorted
  size_t unlistedCount;
};

// Prints the report's line under the folder's " -> " line, or shows the warning box.
void PrintPackReport(const PackReport& report);
