/*
 * Resizes and releases char blocks whose size is recomputed as length + 1 at release, so buffer
 * and length must change together.
 */
#include <cstdio>
#include <cstring>

#include "archive.h"
#include "memory_blocks.h"
#include "warning_box.h"

int AllocChar(char*& buffer, int32_t& length, int32_t newLength) {
  // Widened before the + 1, so 2147483647 asks for 2147483648 bytes instead of overflowing.
  char* block = newLength >= 0 ? AllocateBlock(static_cast<uint64_t>(newLength) + 1) : nullptr;
  if (block == nullptr) {
    ShowOutOfMemoryBox();  // after the archive's line
    return 1;
  }
  int32_t keptLength = length < newLength ? length : newLength;
  if (keptLength > 0) memcpy(block, buffer, static_cast<size_t>(keptLength));
  if (buffer != nullptr) FreeBlock(buffer, static_cast<uint64_t>(length) + 1);
  buffer = block;
  length = newLength;
  return 0;
}

void FreeChar(char*& buffer, int32_t& length) {
  // The null left below makes a second call free nothing.
  if (buffer != nullptr) FreeBlock(buffer, static_cast<uint64_t>(length) + 1);
  buffer = nullptr;
  length = 0;
}
