// Heap blocks for archive images on Windows: the runtime's heap.
#include "memory_blocks.h"

#include <cstdlib>

char* AllocateBlock(uint64_t blockSize) {
  if (blockSize > SIZE_MAX) return nullptr;
  return static_cast<char*>(malloc(static_cast<size_t>(blockSize)));
}

void FreeBlock(char* block, uint64_t blockSize) {
  (void)blockSize;
  free(block);
}
