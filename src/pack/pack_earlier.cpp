#include "pack_earlier.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "lz11.h"
#include "member_names.h"
#include "platform_files.h"
#include "platform_names.h"

namespace {

MemberName EntryName(const char* table, uint32_t entryIndex) {
  return NameInField(table + static_cast<size_t>(entryIndex) * kEntrySize + kNameOffset);
}

enum TableRead {
  kTableRead,
  kTableNone,      // too short for its header, no magic, or too short for the table the header states
  kTableUnread,    // a read gave less than the file's size says it holds
  kTableNoMemory,  // the table could not be had in memory
};

// The header and the whole table of an archive of `fileSize` bytes, read from the stream's start, where
// it stands; the table goes into a block of its own, `*table` (malloc'ed, also where the read fails).
TableRead ReadHeaderAndTable(FILE* file, uint64_t fileSize, char* header, char** table) {
  uint64_t tableBytes = 0;
  // A short read of a file large enough for the header is a read error, not a sign that it is no
  // archive.
  if (fread(header, 1, kHeaderSize, file) != kHeaderSize) return fileSize < kHeaderSize ? kTableNone : kTableUnread;
  if (TableBytes(header, fileSize, &tableBytes) != 0) return kTableNone;
  *table = static_cast<char*>(malloc(tableBytes > 0 ? static_cast<size_t>(tableBytes) : 1));
  if (*table == nullptr) return kTableNoMemory;
  return fread(*table, 1, static_cast<size_t>(tableBytes), file) == tableBytes ? kTableRead : kTableUnread;
}

// The largest archive a stream may decode to: what the extractor reads.
const uint64_t kLargestDecoded = INT32_MAX;

enum StreamRead { kStreamDecoded, kStreamNone, kStreamDamaged, kStreamUnread, kStreamNoMemory };

// The LZ11 stream of `streamSize` bytes at the file's start, decoded whole into `*image` (malloc'ed, also
// where it fails) and `*imageSize`; kStreamNone where the file is no LZ11 stream.
StreamRead DecodeStream(FILE* file, uint64_t streamSize, char** image, uint64_t* imageSize) {
  if (streamSize < 4 || streamSize > kLargestDecoded || SeekArchiveFile(file, 0) != 0) return kStreamNone;
  int first = fgetc(file);
  if (first == EOF || static_cast<unsigned char>(first) != kLz11Mark) return kStreamNone;
  char* stream = static_cast<char*>(malloc(static_cast<size_t>(streamSize)));
  if (stream == nullptr) return kStreamNoMemory;
  StreamRead result = kStreamDecoded;
  Lz11Header header = {};
  if (SeekArchiveFile(file, 0) != 0 || fread(stream, 1, static_cast<size_t>(streamSize), file) != streamSize) {
    result = kStreamUnread;
  } else if (ReadLz11Header(stream, static_cast<size_t>(streamSize), &header) != 0 ||
             header.decodedSize > kLargestDecoded ||
             Lz11OutputBound(header, static_cast<size_t>(streamSize)) < header.decodedSize) {
    result = kStreamDamaged;
  } else if ((*image = static_cast<char*>(malloc(static_cast<size_t>(header.decodedSize) + 1))) == nullptr) {
    result = kStreamNoMemory;
  } else {
    size_t decoded = 0;
    Lz11Result decodedWhole = DecodeLz11(stream, static_cast<size_t>(streamSize), header, *image,
                                         static_cast<size_t>(header.decodedSize), &decoded);
    if (decodedWhole != kLz11Whole) result = kStreamDamaged;
    *imageSize = decoded;
  }
  free(stream);
  return result;
}

// The header and the whole table of a decoded archive, its table into a block of its own.
TableRead TableOfImage(const char* image, uint64_t imageSize, char* header, char** table) {
  uint64_t tableBytes = 0;
  if (imageSize < kHeaderSize) return kTableNone;
  memcpy(header, image, kHeaderSize);
  if (TableBytes(header, imageSize, &tableBytes) != 0) return kTableNone;
  *table = static_cast<char*>(malloc(tableBytes > 0 ? static_cast<size_t>(tableBytes) : 1));
  if (*table == nullptr) return kTableNoMemory;
  memcpy(*table, image + kHeaderSize, static_cast<size_t>(tableBytes));
  return kTableRead;
}

// The header and the whole table, from the file or from its decoded stream.
TableRead ReadEarlierTable(EarlierArchive& earlier, char* header) {
  if (earlier.image != nullptr) return TableOfImage(earlier.image, earlier.fileSize, header, &earlier.table);
  if (SeekArchiveFile(earlier.file, 0) != 0) return earlier.fileSize < kHeaderSize ? kTableNone : kTableUnread;
  return ReadHeaderAndTable(earlier.file, earlier.fileSize, header, &earlier.table);
}

// The header and the whole table, checked as the extractor would find them: every entry's data inside.
EarlierRead ReadTable(EarlierArchive& earlier) {
  char header[kHeaderSize];
  uint64_t streamSize = earlier.fileSize;
  StreamRead stream = DecodeStream(earlier.file, streamSize, &earlier.image, &earlier.fileSize);
  if (stream == kStreamDamaged) return kEarlierDamaged;
  if (stream == kStreamUnread || stream == kStreamNoMemory) return kEarlierUnreadable;
  if (stream == kStreamDecoded) earlier.streamSize = streamSize;
  TableRead read = ReadEarlierTable(earlier, header);
  if (read != kTableRead) return read == kTableNone ? kEarlierDamaged : kEarlierUnreadable;
  earlier.entryCount = ReadUint32LittleEndian(header + kEntryCountOffset);
  size_t slots = earlier.entryCount > 0 ? earlier.entryCount : 1;
  earlier.byName = static_cast<uint32_t*>(malloc(slots * sizeof(uint32_t)));
  earlier.keys = static_cast<char*>(malloc(slots * kMemberKeySize));
  if (earlier.byName == nullptr || earlier.keys == nullptr) return kEarlierUnreadable;
  return IsWholeArchive(header, earlier.table, earlier.fileSize) ? kEarlierRead : kEarlierDamaged;
}

}  // namespace

namespace {

const char* EarlierKey(const void* names, uint32_t entry, char*) {
  return static_cast<const EarlierArchive*>(names)->keys + static_cast<size_t>(entry) * kMemberKeySize;
}

}  // namespace

void SortEarlierByName(EarlierArchive& earlier, bool foldsCase) {
  for (uint32_t index = 0; index < earlier.entryCount; ++index) {
    earlier.byName[index] = index;
    MemberNameKeyOf(EntryName(earlier.table, index), earlier.keys + static_cast<size_t>(index) * kMemberKeySize);
  }
  earlier.foldsCase = foldsCase;
  earlier.sorted = SortByNameKey({EarlierKey, &earlier}, foldsCase, earlier.byName, earlier.entryCount) == 0;
}

bool HoldsWholeArchive(FILE* file, uint64_t fileSize) {
  char header[kHeaderSize];
  char* table = nullptr;
  char* image = nullptr;
  uint64_t imageSize = 0;
  StreamRead stream = DecodeStream(file, fileSize, &image, &imageSize);
  TableRead read = kTableNone;
  if (stream == kStreamDecoded) {
    read = TableOfImage(image, imageSize, header, &table);
  } else if (stream == kStreamNone) {
    read = SeekArchiveFile(file, 0) == 0 ? ReadHeaderAndTable(file, fileSize, header, &table) : kTableUnread;
    imageSize = fileSize;
  }
  bool whole = stream == kStreamNoMemory || read == kTableNoMemory ||
               (read == kTableRead && IsWholeArchive(header, table, imageSize));
  free(table);
  free(image);
  return whole;
}

EarlierRead OpenEarlierArchive(const char* archivePath, EarlierArchive& earlier) {
  earlier = {};
  errno = 0;
  earlier.file = OpenArchiveFile(archivePath);
  if (earlier.file == nullptr) return errno == ENOENT ? kEarlierMissing : kEarlierUnreadable;
  int64_t fileSize = 0;
  if (TellFileSize(earlier.file, &fileSize) != 0) return kEarlierUnreadable;
  earlier.fileSize = static_cast<uint64_t>(fileSize);
  return ReadTable(earlier);
}

void CloseEarlierArchive(EarlierArchive& earlier) {
  if (earlier.file != nullptr) fclose(earlier.file);
  free(earlier.image);
  free(earlier.table);
  free(earlier.keys);
  free(earlier.byName);
  earlier = {};
}

bool FindEarlierEntry(const EarlierArchive& earlier, const MemberName& name, size_t occurrence, uint64_t* dataOffset,
                      uint64_t* dataSize) {
  if (!earlier.sorted) return false;
  NameKeys keys = {EarlierKey, &earlier};
  char key[kMemberKeySize];
  MemberNameKeyOf(name, key);
  size_t first = FirstOfNameKey(keys, earlier.foldsCase, earlier.byName, earlier.entryCount, key);
  // The names of one file stand together, each marked but the last.
  size_t position = first;
  for (size_t turn = 0; turn < occurrence && position < earlier.entryCount; ++turn) {
    position = (earlier.byName[position] & kSameFileAsNext) != 0 ? position + 1 : earlier.entryCount;
  }
  if (position >= earlier.entryCount) return false;
  const char* entry = earlier.table + static_cast<size_t>(earlier.byName[position] & ~kSameFileAsNext) * kEntrySize;
  *dataOffset = ReadUint32LittleEndian(entry + kDataOffsetOffset);
  *dataSize = ReadUint32LittleEndian(entry + kDataSizeOffset);
  return true;
}

int ReadEarlierBytes(EarlierArchive& earlier, uint64_t dataOffset, char* bytes, size_t byteCount) {
  if (earlier.image == nullptr) return ReadArchiveAt(earlier.file, dataOffset, bytes, byteCount);
  memcpy(bytes, earlier.image + dataOffset, byteCount);
  return 0;
}
