// The extraction phase: the output folder beside the archive, one file per member written straight out
// of the image, and the order list last.
#pragma once

#include <cstdint>

#include "archive_image.h"
#include "extract_report.h"

// Writes the members of a loaded image into the folder its path cuts to, and says what went wrong, if
// anything. The image is only read.
ArchiveReport ExtractImage(const char* path, const ArchiveImage& image);
