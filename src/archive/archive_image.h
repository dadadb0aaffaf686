// The archive image: the whole archive from its byte 0 (an ".onz" file's decoded), in one block of its
// capacity plus one byte, obtained through AllocChar with that capacity. ExtractFile owns it for one
// call: the loading phase fills it, the extraction phase reads it, and ExtractFile releases it, whatever
// happened.
#pragma once

#include <cstdint>

struct ArchiveImage {
  char* block;       // null while empty
  int32_t size;      // the archive's bytes, at most the capacity
  int32_t capacity;  // what the block was obtained for (a damaged stream decodes to less); it holds one more
  int64_t fileSize;  // the file's own bytes on the disk: the stream's, for a compressed archive
};
