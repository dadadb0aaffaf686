// The entries whose members were written (or would be), each keyed once by the file name its member was
// judged by, and sorted so that the entries of one file stand together: for the notice of members a
// later member replaced, and for judging each name once in a folder that stood.
#pragma once

#include <cstddef>
#include <cstdint>

#include "name_keys.h"
#include "platform_files.h"

// In archive order. A key is the file name's (FileNameKeyOf), made once and compared byte by byte. A file's own name
// (the long form of a short name) may be longer than any member name, so the keys take the room they need. The lists
// are null where there was no room, and then nothing is noted.
struct WrittenEntries {
  uint32_t* entryIndexes;
  uint32_t count;
  char* keys;  // one after another, each closed by a 0
  size_t* keyStarts;
  size_t keysFilled;
  size_t keysCapacity;
  uint32_t* byKey;   // each distinct key's first position, plus one (0: free), by open addressing on its hash
  size_t byKeyMask;  // the table's size, a power of two at least twice the entries', less one
};

// Room for `entryCount` entries, every list null where there is none.
WrittenEntries MakeWrittenEntries(uint32_t entryCount);
void ReleaseWrittenEntries(WrittenEntries& written);

// Notes an entry and the key of `fileName` (shorter than kPathBufferSize), spelled from `systemName`
// where that is not null and was made. Where the keys find no more room, every list is released and nulled.
void NoteWritten(WrittenEntries& written, uint32_t entryIndex, const char* fileName, const SystemName* systemName);

// Whether an entry noted so far has the key of `fileName` (shorter than kPathBufferSize): a file this run
// wrote. A look in the table, not a walk through the entries.
bool WasWritten(const WrittenEntries& written, const char* fileName);

// The positions of the entries sorted so that one file's entries stand side by side, in archive order,
// each marked where the next names its file too (kSameFileAsNext); null where there is no room. The keys are compared
// in memory, as the platform compares names (letter case aside where the volume folds it, which is asked of `folder`
// only where two names differ in letter case alone), so that no member costs a call of its own.
uint32_t* SortByFileName(const WrittenEntries& entries, OutputFolder* folder);
