// The ".one" archive format, both ways: laid over an archive image to read it, with every bound checked
// here so that no caller reads outside the image whatever the archive says; and laid out byte by byte
// for an archive to be written.
//
// The bytes, every number unsigned 32-bit little-endian, every offset counted from byte 0:
//   0        4          magic "one."
//   4        4          entry count
//   8        64 x count the entry table, in archive order; entry i begins at 8 + 64 x i:
//     +0       56         name, ended by a 0 byte inside the field (all 56 bytes where there is none)
//     +56      4          data offset
//     +60      4          data size
//   anywhere            the members' data, where the entries point, in any order
#pragma once

#include <cstddef>
#include <cstdint>

const unsigned char kArchiveMagic[4] = {0x6F, 0x6E, 0x65, 0x2E};  // "one."
const uint32_t kEntryCountOffset = 4;
const uint32_t kHeaderSize = 8;
const uint32_t kEntrySize = 64;
// Within an entry.
const uint32_t kNameOffset = 0;
const uint32_t kNameFieldSize = 56;
const uint32_t kDataOffsetOffset = 56;
const uint32_t kDataSizeOffset = 60;

// A member's name as bytes, not 0-terminated.
struct MemberName {
  const char* name;
  size_t nameLength;
};

// One directory entry as far as the image holds it.
struct ArchiveEntry {
  const char* name;  // points into the image; not 0-terminated when the field holds no 0 byte
  size_t nameLength;
  uint32_t dataOffset;
  uint32_t dataSize;
  bool dataInImage;  // the offset and size fields and all the data lie inside the image
};

// Reads and writes an unsigned 32-bit little-endian number byte by byte.
uint32_t ReadUint32LittleEndian(const char* bytes);
void WriteUint32LittleEndian(uint32_t value, char* bytes);

// Yields the entry count the header states; fails when the image ends inside the header.
int ReadEntryCount(const char* image, int32_t imageSize, uint32_t* entryCount);

// How many of the stated entries have their whole name field inside the image.
uint32_t CountListedEntries(int32_t imageSize, uint32_t entryCount);

// A name field's name: its bytes up to its first 0 byte, or all 56 where it holds none.
MemberName NameInField(const char* field);

// Reads entry `entryIndex`; fails, leaving `entry` as it was, when its name field does not lie wholly in
// the image (every index below CountListedEntries succeeds). A name is the field's bytes up to its first
// 0 byte, or all 56 when there is none.
int ReadEntry(const char* image, int32_t imageSize, uint32_t entryIndex, ArchiveEntry* entry);

// Whether an archive of `fileSize` bytes, whose header is `header` and whose table of `entryCount` (the
// header's) entries is `table`, holds all it says: the magic, and every entry's data inside the file.
bool IsWholeArchive(const char* header, const char* table, uint64_t fileSize);
// The bytes of the table the header states, where the file is large enough to hold it; fails otherwise.
int TableBytes(const char* header, uint64_t fileSize, uint64_t* tableBytes);

// The 8-byte header: the magic, then the entry count.
void LayOutHeader(uint32_t entryCount, char* header);

// One 64-byte table entry: the name padded with 0 bytes to 56, then offset and size, little-endian.
// The caller has made sure that the name has at most 56 bytes.
void LayOutEntry(const char* name, size_t nameLength, uint32_t dataOffset, uint32_t dataSize, char* entry);
