// The loading phase: the magic tested and the whole archive read into a new image.
#pragma once

#include <cstdint>
#include <cstdio>

#include "extract_report.h"

// Tests the magic of an open file and reads all of it into a new image. On anything but kNoFailure the
// image stays empty. The caller closes the file.
ArchiveFailure LoadArchiveImage(FILE* file, char*& image, int32_t& imageSize);

// Opens `path`, loads it into a new image and closes it; on failure the image stays empty.
ArchiveFailure LoadArchiveFile(const char* path, char*& image, int32_t& imageSize);
