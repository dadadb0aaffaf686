// The packer's rules, pure: which names it puts into an archive's entries, and the archive's size and
// table for them, laid out as the extractor reads them. The packer and its fuzz target both call these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format.h"
#include "member_names.h"

// One line of an order list, as the packer plans its entry.
struct PlannedEntry {
  MemberName listed;     // the line as the list holds it
  MemberName name;       // what the entry's name field holds: the line itself, or its UTF-8 in the code page
  const char* fileName;  // the file it names below the folder, as the file calls take names; null for none
  uint64_t dataSize;
};

enum PackedNameVerdict {
  kPackedNameTaken,
  kPackedNameRefused,      // the extractor's name rule refuses it
  kPackedNamePathTooLong,  // the extractor could not write it back below a folder of that path
  kPackedNameTooLong,      // longer than the name field
};

// What the packer makes of a name that holds `nameLength` bytes in the entry's field, below a folder path
// of `folderLength` bytes, where the extractor's name rule gave its file name `nameVerdict`. Judged in
// the order of the verdicts above.
PackedNameVerdict JudgePackedName(NameVerdict nameVerdict, size_t nameLength, size_t folderLength);

// The whole size of an archive of these entries; fails when it would pass the largest image the reader
// takes, 2 GiB less one byte.
int ArchiveSize(const PlannedEntry* entries, size_t entryCount, uint64_t* archiveSize);

// The table of these entries, each one's data placed right after the one before it from the table's end,
// laid out `pieceEntries` entries at a time into `piece` and handed to `write`; stops at the first write
// that fails, and fails then. The caller has checked the whole archive with ArchiveSize.
int LayOutTable(const PlannedEntry* entries, size_t entryCount, char* piece, size_t pieceEntries,
                int (*write)(void* context, const char* bytes, size_t byteCount), void* context);
