// Which names are one file, decided in one place for both programs. A name's key spells it as the system
// compares names (FileNameKey, then SpellAsTheSystemCompares), so that names the system takes for one
// file ("./a" and "a"; letter case aside on Windows) have one key, compared byte by byte, and with
// letter case folded too where a volume folds it. Each caller keeps its names as it likes and gives
// their keys through a callback; the sort and the marks of one file's names are made here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "folder_paths.h"
#include "format.h"
#include "member_names.h"
#include "platform_names.h"

// Room for a member name's key: each of its bytes read as up to three bytes of UTF-8.
const size_t kMemberKeySize = kUtf8BytesPerNameByte * kNameFieldSize + 1;
// Room for any file name's key: a file's own name (the long form of a short name) may be longer than any
// member name.
const size_t kFileKeySize = kUtf8BytesPerNameByte * kPathBufferSize;

// The key of `fileName` (shorter than kPathBufferSize) into `key` (kFileKeySize bytes); yields its
// length. Where the name's own form for the system was made (`systemName`, may be null), the key is
// spelled from it, and the name is not converted again.
size_t FileNameKeyOf(const char* fileName, const SystemName* systemName, char* key);
// The key of a member name of at most kNameFieldSize bytes into `key` (kMemberKeySize bytes): the file
// name it makes, keyed; a name the code page cannot read is keyed by its own bytes.
void MemberNameKeyOf(const MemberName& name, char* key);

// Names known by their position, each one's key given by `keyOf`: written into `room` (kFileKeySize
// bytes), or where the caller keeps it.
struct NameKeys {
  const char* (*keyOf)(const void* names, uint32_t position, char* room);
  const void* names;
};

// In a sorted order, the mark that the next position names the same file: its top bit.
const uint32_t kSameFileAsNext = 1u << 31;

// Sorts the `count` positions in `order` so that one file's names stand side by side, in position order,
// each marked where the next names its file too; letter case folded first where `folded` (the keys
// themselves stay as they are). Files are ordered by their keys' hashes first, so that keys are compared
// only where two hashes meet. Fails, `order` as it was, where its working memory cannot be had.
int SortByNameKey(const NameKeys& keys, bool folded, uint32_t* order, size_t count);

// Whether two neighbours a folded sort marked as one file are spelled apart by letter case alone: then
// the volume must be asked whether it folds letter case, and else the names sorted again unfolded.
bool AnyLetterCaseTwins(const NameKeys& keys, const uint32_t* order, size_t count);

// In an order SortByNameKey made (with `folded` as then), the position in `order` of the first name of
// `key`'s file, or `count` where it has none.
size_t FirstOfNameKey(const NameKeys& keys, bool folded, const uint32_t* order, size_t count, const char* key);
