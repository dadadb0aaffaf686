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

// Where an archive's members lie after its table, in table order. The games lay theirs out so:
// GamesLayout. An archive being replaced gives its own rule, so that an untouched folder packs back to it.
struct ArchiveLayout {
  uint32_t firstAlignment;  // the first member starts at the table's end rounded up to a multiple of this,
  uint64_t firstGap;        // and this many bytes (a whole number of firstAlignment) after that
  uint32_t alignment;       // every later member starts at a multiple of this,
  bool gapAlways;           // the first one strictly above the end of the one before, else at or above it
  bool paddedEnd;           // the file ends where one more member would start, else at the last one's end
};
const uint32_t kLargestAlignment = 4096;

// The first member at the table's end rounded up to 32, each later one at the first multiple of 32
// strictly above the end of the one before, and the file padded so too.
ArchiveLayout GamesLayout();

// Where member `index` of `entryCount` starts, the member before it (if any) ending at `previousEnd`.
uint64_t MemberStart(const ArchiveLayout& layout, uint64_t entryCount, uint64_t index, uint64_t previousEnd);
// Where the file ends, its last member (if any) ending at `lastEnd`: padded to where another member would
// start, to the first member's alignment where there is one member.
uint64_t ArchiveEnd(const ArchiveLayout& layout, uint64_t entryCount, uint64_t lastEnd);

// The rule of an archive of `fileSize` bytes whose table of `entryCount` entries is `table`: the first
// that gives every offset and the file's length exactly, tried the games' first, then from the largest
// alignments down, the gap always before at or above, padded before not. An alignment the archive cannot
// show (the later members' where it has one member or none) is taken as the first member's. Where none
// fits (members out of order, overlapping, irregular gaps), or the file is of 2 GiB or more: the games'.
ArchiveLayout LearnLayout(const char* table, uint32_t entryCount, uint64_t fileSize);

// The whole size of an archive of these entries laid out by `layout`, padding and all; fails when it
// would pass the largest image the reader takes, 2 GiB less one byte.
int ArchiveSize(const PlannedEntry* entries, size_t entryCount, const ArchiveLayout& layout, uint64_t* archiveSize);

// The table of these entries, each one's data placed by `layout`, laid out `pieceEntries` entries at a
// time into `piece` and handed to `write`; stops at the first write that fails, and fails then. The caller
// has checked the whole archive with ArchiveSize.
int LayOutTable(const PlannedEntry* entries, size_t entryCount, const ArchiveLayout& layout, char* piece,
                size_t pieceEntries, int (*write)(void* context, const char* bytes, size_t byteCount), void* context);
