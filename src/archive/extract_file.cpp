// One archive from its path to its output folder: the loading phase, then the extraction phase, with the
// image passed from one to the other and released by the second.
#include "archive.h"

void ExtractFile(const char* path) {
  char* image = nullptr;
  int32_t imageSize = 0;
  if (LoadArchiveFile(path, image, imageSize) != 0) return;
  ExtractImage(path, image, imageSize);
}
