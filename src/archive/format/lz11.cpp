#include "lz11.h"

#include <cstring>

namespace {

uint32_t ByteAt(const char* stream, size_t position) { return static_cast<unsigned char>(stream[position]); }

// A reference's length and displacement, and how many bytes it took; 0 where the stream ends inside it.
size_t ReadReference(const char* stream, size_t streamSize, size_t at, size_t* length, size_t* displacement) {
  uint32_t first = ByteAt(stream, at);
  size_t width = (first >> 4) >= 2 ? 2 : (first >> 4) == 0 ? 3 : 4;
  if (at + width > streamSize) return 0;
  uint32_t b1 = ByteAt(stream, at + 1);
  if (width == 2) {
    *length = (first >> 4) + 1;
    *displacement = ((first & 0xF) << 8 | b1) + 1;
  } else if (width == 3) {
    uint32_t b2 = ByteAt(stream, at + 2);
    *length = ((first & 0xF) << 4 | b1 >> 4) + 0x11;
    *displacement = ((b1 & 0xF) << 8 | b2) + 1;
  } else {
    uint32_t b2 = ByteAt(stream, at + 2);
    uint32_t b3 = ByteAt(stream, at + 3);
    *length = ((first & 0xF) << 12 | b1 << 4 | b2 >> 4) + 0x111;
    *displacement = ((b2 & 0xF) << 8 | b3) + 1;
  }
  return width;
}

}  // namespace

int ReadLz11Header(const char* stream, size_t streamSize, Lz11Header* header) {
  if (streamSize < 4 || ByteAt(stream, 0) != kLz11Mark) return 1;
  uint64_t size = ByteAt(stream, 1) | ByteAt(stream, 2) << 8 | ByteAt(stream, 3) << 16;
  size_t dataStart = 4;
  if (size == 0) {
    if (streamSize < 8) return 1;
    size = ByteAt(stream, 4) | ByteAt(stream, 5) << 8 | ByteAt(stream, 6) << 16 |
           static_cast<uint64_t>(ByteAt(stream, 7)) << 24;
    dataStart = 8;
  }
  *header = {size, dataStart};
  return 0;
}

uint64_t LargestLz11Output(size_t streamSize) {
  // Each group of a flag byte and eight references of four bytes (33 bytes) gives 8 x 65,808.
  return (static_cast<uint64_t>(streamSize) * 8 * 65808 + 32) / 33;
}

Lz11Result DecodeLz11(const char* stream, size_t streamSize, const Lz11Header& header, char* output, size_t outputSize,
                      size_t* produced) {
  size_t filled = 0;
  size_t at = header.dataStart;
  Lz11Result result = kLz11Whole;
  while (filled < outputSize) {
    if (at >= streamSize) {
      result = kLz11EndsEarly;
      break;
    }
    uint32_t flags = ByteAt(stream, at++);
    for (int bit = 7; bit >= 0 && filled < outputSize && result == kLz11Whole; --bit) {
      if ((flags >> bit & 1) == 0) {
        if (at >= streamSize)
          result = kLz11EndsEarly;
        else
          output[filled++] = stream[at++];
        continue;
      }
      size_t length = 0;
      size_t displacement = 0;
      size_t width = at < streamSize ? ReadReference(stream, streamSize, at, &length, &displacement) : 0;
      if (width == 0) {
        result = kLz11EndsEarly;
      } else if (displacement > filled) {
        result = kLz11ReachesBefore;
      } else {
        at += width;
        if (length > outputSize - filled) length = outputSize - filled;
        // Byte by byte where it overlaps what it writes (a run), else in one copy.
        const char* from = output + filled - displacement;
        if (displacement >= length) {
          memcpy(output + filled, from, length);
        } else {
          for (size_t index = 0; index < length; ++index) output[filled + index] = from[index];
        }
        filled += length;
      }
    }
    if (result != kLz11Whole) break;
  }
  *produced = filled;
  return result;
}
