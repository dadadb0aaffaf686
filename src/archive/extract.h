// The extraction phase: the output folder beside the archive, one file per member written straight out
// of the image, and the order list last.
#pragma once

#include <cstdint>

#include "extract_report.h"

// Writes the members of a loaded image into the folder its path cuts to, frees the image, and says what
// went wrong, if anything.
ArchiveReport ExtractImage(const char* path, char*& image, int32_t& imageSize);
