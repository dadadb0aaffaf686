// The archive image: the whole archive file from its byte 0, in one block of its size plus one byte,
// obtained through AllocChar, with that size. ExtractFile owns it for one call: the loading phase fills
// it, the extraction phase reads it, and ExtractFile releases it, whatever happened.
#pragma once

#include <cstdint>

struct ArchiveImage {
  char* block;       // null while empty
  int32_t size;      // the archive's bytes; the block holds one more
  int64_t modified;  // when the archive file was last written, in the system's own unit
};
