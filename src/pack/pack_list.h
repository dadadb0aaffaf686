// The packer's pure half: the order list read back into names, and the archive's header and table laid
// out for them. Nothing here touches the file system.
#pragma once

#include <cstddef>
#include <cstdint>

// One line of the order list: its bytes inside the list's text, without the line end.
struct ListedName {
  const char* name;
  size_t nameLength;
};

enum ListResult { kListRead, kListNotPlainText, kListNoMemory };

// Splits the list's text into its lines, in order: CR LF, a lone LF and a missing last line end all end a
// line, and a leading UTF-8 byte-order mark is skipped. An empty line is an entry with an empty name.
// Text with a UTF-16 byte-order mark or a 0 byte is not a plain list. `names` is allocated with malloc.
ListResult SplitOrderList(const char* text, size_t textSize, ListedName** names, size_t* nameCount);

// The archive's whole size for entries whose data sizes are given; fails when it would pass the
// extractor's limit of 2 GiB less one byte.
int ArchiveSize(const uint64_t* dataSizes, size_t entryCount, uint64_t* archiveSize);

// The 8-byte header: the magic, then the entry count.
void LayOutHeader(uint32_t entryCount, char* header);

// One 64-byte table entry: the name padded with 0 bytes to 56, then offset and size, little-endian.
// The caller has made sure that the name has at most 56 bytes.
void LayOutEntry(const char* name, size_t nameLength, uint32_t dataOffset, uint32_t dataSize, char* entry);

// The table entries `first` to `first + count - 1` into `piece`, each entry's data placed right after the
// one before it: `dataOffset` is where the first one's data goes, and is moved past the last one's. The
// caller has checked the whole archive with ArchiveSize.
void LayOutTablePiece(const ListedName* names, const uint64_t* dataSizes, size_t first, size_t count,
                      uint64_t* dataOffset, char* piece);
