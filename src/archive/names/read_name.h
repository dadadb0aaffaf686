// A name read once for the file calls: the bytes its entry holds, the file name they make, and the
// extractor's name rule's verdict on it. The extractor and both of the packer's ways to a file (a list
// line, a file the walk found) read a name here, and nowhere else is one both converted and judged.
#pragma once

#include <cstddef>

#include "folder_paths.h"
#include "member_names.h"
#include "platform_names.h"

// Which form of a name is given; the other is made from it.
enum NameGiven {
  kGivenEntryName,  // an entry's bytes: an archive's, or a list line read as those bytes
  kGivenFileName,   // a file's name as the file calls take names: a list line read as UTF-8, or a file found
};

struct ReadName {
  const char* entryName;  // the bytes an entry holds for it: the given ones, or `entryBytes`
  size_t entryNameLength;
  bool hasEntryName;  // false where the code page has no character for one of the file name's
  char fileName[kPathBufferSize];
  bool hasFileName;       // false where the code page cannot read the bytes, or the name does not fit
  NameVerdict verdict;    // on the file name; without one, on the bytes, by the rules before the code page's
  SystemName systemName;  // the file name's own form for the system, where reading an entry's bytes made one
  char entryBytes[kPathBufferSize];
};

// Reads `name` (`nameLength` bytes, in the form `given`) into `read`, which keeps the given bytes'
// address where they are the entry's. A ReadName is used where it was read, never copied: its
// `entryName` may point into itself.
void ReadNameBothWays(const char* name, size_t nameLength, NameGiven given, ReadName* read);
