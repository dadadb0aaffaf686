// The loading phase: the magic tested and the whole archive read into a new image.
#pragma once

#include <cstdint>
#include <cstdio>

#include "archive_image.h"
#include "extract_report.h"

// Tests the magic of an open file and reads all of it into the empty image, decoding it where it is an
// LZ11 stream (an ".onz" file) whose decoded bytes begin with the magic. On anything but kNoFailure
// the image is not to be read; whatever it holds, the caller releases it. The caller closes the file.
ArchiveFailure LoadArchiveImage(FILE* file, ArchiveImage& image);

// Opens `path`, loads it into the empty image and closes it.
ArchiveFailure LoadArchiveFile(const char* path, ArchiveImage& image);
