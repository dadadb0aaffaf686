/*
 * Rejects a file by its first bytes before allocating for it, then reads it whole; the returned
 * failure names the step that stopped it.
 */
#include "load.h"

#include "archive.h"
#include "format.h"
#include "platform_files.h"

namespace {

bool StartsWithMagic(FILE* file) {
  for (unsigned char expected : kArchiveMagic) {
    int character = fgetc(file);
    if (character == EOF || static_cast<unsigned char>(character) != expected) return false;
  }
  return true;
}

}  // namespace

ArchiveFailure LoadArchiveImage(FILE* file, ArchiveImage& image) {
  if (!StartsWithMagic(file)) return kNotAnArchive;
  int64_t fileSize = 0;
  if (TellFileSize(file, &fileSize) != 0) return kReadFailed;
  // Keeps the narrowing to int32_t below lossless.
  if (fileSize > INT32_MAX) return kTooLarge;
  if (AllocChar(image.block, image.size, static_cast<int32_t>(fileSize)) != 0) return kOutOfMemory;
  // The magic test has moved the position on; without this the image would lack its first bytes
  // and the read would come up short.
  rewind(file);
  size_t bytesRead = fread(image.block, 1, static_cast<size_t>(image.size), file);
  return bytesRead == static_cast<size_t>(image.size) ? kNoFailure : kReadFailed;
}

ArchiveFailure LoadArchiveFile(const char* path, ArchiveImage& image) {
  FILE* file = OpenArchiveFile(path, &image.modified);
  if (file == nullptr) return kCouldNotOpen;
  ArchiveFailure failure = LoadArchiveImage(file, image);
  fclose(file);
  return failure;
}
