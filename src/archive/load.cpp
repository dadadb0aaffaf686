#include "load.h"

#include <cstring>

#include "archive.h"
#include "format.h"
#include "lz11.h"
#include "platform_files.h"

namespace {

bool StartsWithMagic(FILE* file) {
  for (unsigned char expected : kArchiveMagic) {
    int character = fgetc(file);
    if (character == EOF || static_cast<unsigned char>(character) != expected) return false;
  }
  return true;
}

// The whole file, `fileSize` bytes, into a block of its own obtained through AllocChar.
ArchiveFailure ReadWholeFile(FILE* file, int64_t fileSize, char*& block, int32_t& capacity) {
  if (fileSize > INT32_MAX) return kTooLarge;
  if (AllocChar(block, capacity, static_cast<int32_t>(fileSize)) != 0) return kOutOfMemory;
  rewind(file);
  size_t bytesRead = fread(block, 1, static_cast<size_t>(capacity), file);
  return bytesRead == static_cast<size_t>(capacity) ? kNoFailure : kReadFailed;
}

// Whether a decoded stream starts as an archive, read before the image is allocated: its first four
// bytes are the magic, or it holds none at all (a size of 0, an image that ends inside its header).
bool DecodesToAnArchive(const char* stream, size_t streamSize, const Lz11Header& header) {
  if (header.decodedSize == 0) return true;
  char start[sizeof kArchiveMagic];
  size_t decoded = 0;
  size_t wanted = header.decodedSize < sizeof start ? static_cast<size_t>(header.decodedSize) : sizeof start;
  DecodeLz11(stream, streamSize, header, start, wanted, &decoded);
  return decoded == sizeof start && memcmp(start, kArchiveMagic, sizeof start) == 0;
}

// The stream decoded into the image, as far as it goes: a stream cut short or damaged gives the bytes
// before the fault, which the extraction then reads as an archive cut at that byte. The image's block is
// never larger than the stream can decode to, whatever its header says.
ArchiveFailure DecodeImage(const char* stream, size_t streamSize, ArchiveImage& image) {
  Lz11Header header = {};
  if (ReadLz11Header(stream, streamSize, &header) != 0) return kNotAnArchive;
  if (header.decodedSize > INT32_MAX) return kTooLarge;
  if (!DecodesToAnArchive(stream, streamSize, header)) return kNotAnArchive;
  uint64_t capacity = Lz11OutputBound(header, streamSize);
  if (AllocChar(image.block, image.capacity, static_cast<int32_t>(capacity)) != 0) return kOutOfMemory;
  size_t decoded = 0;
  DecodeLz11(stream, streamSize, header, image.block, static_cast<size_t>(capacity), &decoded);
  image.size = static_cast<int32_t>(decoded);
  return kNoFailure;
}

// A compressed archive: the whole stream read into a block of its own, decoded into the image, and freed.
ArchiveFailure LoadCompressedImage(FILE* file, int64_t fileSize, ArchiveImage& image) {
  char* stream = nullptr;
  int32_t streamSize = 0;
  ArchiveFailure failure = ReadWholeFile(file, fileSize, stream, streamSize);
  if (failure == kNoFailure) failure = DecodeImage(stream, static_cast<size_t>(streamSize), image);
  FreeChar(stream, streamSize);
  return failure;
}

}  // namespace

ArchiveFailure LoadArchiveImage(FILE* file, ArchiveImage& image) {
  int first = fgetc(file);
  bool compressed = first != EOF && static_cast<unsigned char>(first) == kLz11Mark;
  rewind(file);
  if (!compressed && !StartsWithMagic(file)) return kNotAnArchive;
  int64_t fileSize = 0;
  if (TellFileSize(file, &fileSize) != 0) return kReadFailed;
  image.fileSize = fileSize;
  if (compressed) return LoadCompressedImage(file, fileSize, image);
  ArchiveFailure failure = ReadWholeFile(file, fileSize, image.block, image.capacity);
  image.size = image.capacity;
  return failure;
}

ArchiveFailure LoadArchiveFile(const char* path, ArchiveImage& image) {
  FILE* file = OpenArchiveFile(path);
  if (file == nullptr) return kCouldNotOpen;
  ArchiveFailure failure = LoadArchiveImage(file, image);
  fclose(file);
  return failure;
}
