// The archive a pack replaces: its table read once and checked whole, for the layout the new archive
// keeps and as the source of what the folder lacks, its members read in pieces as they are copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "format.h"
#include "name_keys.h"
#include "platform_names.h"

struct EarlierArchive {
  FILE* file;
  uint64_t fileSize;    // the archive's bytes: the decoded ones, for a compressed archive
  uint64_t streamSize;  // for a compressed archive (an ".onz" file), the file's own bytes; else 0
  char* image;          // for a compressed archive, the whole archive decoded; else null
  char* table;          // every entry, as the archive holds them
  uint32_t entryCount;
  char* keys;        // each entry's name key (MemberNameKeyOf), kMemberKeySize bytes apiece
  uint32_t* byName;  // the entries' indexes, sorted by key (SortByNameKey) and, within a key, in archive order
  bool foldsCase;    // ... with letter case folded, as the pack's lines were
  bool sorted;       // false where the sort found no memory: then no entry is found
};

enum EarlierRead {
  kEarlierRead,
  kEarlierMissing,     // no archive stands there
  kEarlierDamaged,     // not a .one archive, or one whose table or data reach past its end
  kEarlierUnreadable,  // it could not be read (or its table held in memory)
};

// Whether a file at the ".bak" name holds a whole archive, as the extractor would read it (the stream at
// its start, `fileSize` bytes; an LZ11 stream that decodes whole to one): a copy cut short is not the
// kept first archive. Where its table (or its decoded bytes) cannot be had in memory, it is taken as it
// stands.
bool HoldsWholeArchive(FILE* file, uint64_t fileSize);

// Opens the archive at `archivePath` and reads its table; every entry's data lies inside it once read.
// An LZ11 stream is decoded whole into memory first, and is damaged unless it decodes whole to an archive.
EarlierRead OpenEarlierArchive(const char* archivePath, EarlierArchive& earlier);
// Keys the entries' names and sorts them (letter case folded where `foldsCase`, as the pack's lines were),
// for FindEarlierEntry.
void SortEarlierByName(EarlierArchive& earlier, bool foldsCase);
void CloseEarlierArchive(EarlierArchive& earlier);

// The data of the entry that is the `occurrence`-th (from 0) of those that name `name`'s file, in archive
// order; false where the archive has fewer such. The archive is sorted by name.
bool FindEarlierEntry(const EarlierArchive& earlier, const MemberName& name, size_t occurrence, uint64_t* dataOffset,
                      uint64_t* dataSize);

// Reads `byteCount` bytes of the archive from `dataOffset`, which lie inside it.
int ReadEarlierBytes(EarlierArchive& earlier, uint64_t dataOffset, char* bytes, size_t byteCount);
