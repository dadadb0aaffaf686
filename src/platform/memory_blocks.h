// Heap blocks for archive images.
#pragma once

#include <cstdint>

// Obtains and releases a heap block; large blocks are placed so that the kernel can back them with huge pages.
char* AllocateBlock(uint64_t blockSize);
void FreeBlock(char* block, uint64_t blockSize);
