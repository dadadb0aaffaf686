// The ".one" archive laid over an archive image. Every bound is checked here, so no caller reads outside
// the image whatever the archive says.
#pragma once

#include <cstddef>
#include <cstdint>

const unsigned char kArchiveMagic[4] = {0x6F, 0x6E, 0x65, 0x2E};  // "one."
const uint32_t kHeaderSize = 8;
const uint32_t kEntrySize = 64;
const uint32_t kNameFieldSize = 56;

// One directory entry as far as the image holds it.
struct ArchiveEntry {
  const char* name;  // points into the image; not 0-terminated when the field holds no 0 byte
  size_t nameLength;
  uint32_t dataOffset;
  uint32_t dataSize;
  bool dataInImage;  // the offset and size fields and all the data lie inside the image
};

// Reads an unsigned 32-bit little-endian number byte by byte.
uint32_t ReadUint32LittleEndian(const char* bytes);

// Yields the entry count the header states; fails when the image ends inside the header.
int ReadEntryCount(const char* image, int32_t imageSize, uint32_t* entryCount);

// How many of the stated entries have their whole name field inside the image.
uint32_t CountListedEntries(int32_t imageSize, uint32_t entryCount);

// Reads entry `entryIndex`; fails, leaving `entry` as it was, when its name field does not lie wholly in
// the image (every index below CountListedEntries succeeds). A name is the field's bytes up to its first
// 0 byte, or all 56 when there is none.
int ReadEntry(const char* image, int32_t imageSize, uint32_t entryIndex, ArchiveEntry* entry);
