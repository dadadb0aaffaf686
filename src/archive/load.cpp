// The loading phase: the magic test and the whole archive read into memory with one read.
#include "archive.h"
#include "format.h"
#include "platform.h"

namespace {

bool StartsWithMagic(FILE* file) {
  for (unsigned char expected : kArchiveMagic) {
    int character = fgetc(file);
    if (character == EOF || static_cast<unsigned char>(character) != expected) return false;
  }
  return true;
}

void PrintLoadError(LoadResult result) {
  switch (result) {
    case kNotAnArchive:
      printf("    Error: Doesn't appear to be a valid .one file\n");
      break;
    case kTooLarge:
      printf("    Error: File is too large (2 GiB or more)\n");
      break;
    case kReadFailed:
      printf("    Error: Could not read the whole file\n");
      break;
    case kOutOfMemory:  // the warning box has told the user already
    case kLoaded:
      break;
  }
}

}  // namespace

LoadResult LoadArchiveImage(FILE* file, char*& image, int32_t& imageSize) {
  if (!StartsWithMagic(file)) return kNotAnArchive;
  int64_t fileSize = 0;
  if (TellFileSize(file, &fileSize) != 0) return kReadFailed;
  if (fileSize > INT32_MAX) return kTooLarge;
  if (AllocChar(image, imageSize, static_cast<int32_t>(fileSize)) != 0) return kOutOfMemory;
  rewind(file);
  size_t bytesRead = fread(image, 1, static_cast<size_t>(imageSize), file);
  if (bytesRead != static_cast<size_t>(imageSize)) {
    FreeChar(image, imageSize);
    return kReadFailed;
  }
  return kLoaded;
}

int LoadArchiveFile(const char* path, char*& image, int32_t& imageSize) {
  FILE* file = OpenArchiveFile(path);
  if (file == nullptr) {
    printf("    Error: Could not open file\n");
    return 1;
  }
  LoadResult result = LoadArchiveImage(file, image, imageSize);
  fclose(file);
  PrintLoadError(result);
  return result == kLoaded ? 0 : 1;
}
