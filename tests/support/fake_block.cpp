/*
 * Hands out heap blocks while counting the live ones and remembering each block's size, so that a
 * release can be checked against it. Two counters script which allocations fail.
 */
#include "platform_fakes.h"

#include <cstdlib>
#include <map>

#include "memory_blocks.h"

int gFailingAllocations = 0;
int gSucceedingAllocations = 0;
int gLiveBlocks = 0;
bool gReleaseSizesMatched = true;

namespace {
std::map<char*, uint64_t>& BlockSizes() {
  static std::map<char*, uint64_t> blockSizes;
  return blockSizes;
}
}  // namespace

char* AllocateBlock(uint64_t blockSize) {
  // With 1 to succeed and 1 to fail, the first call gets a block, the second null, the third a
  // block again.
  if (gSucceedingAllocations > 0) {
    --gSucceedingAllocations;
  } else if (gFailingAllocations > 0) {
    --gFailingAllocations;
    return nullptr;
  }
  char* block = static_cast<char*>(malloc(blockSize));
  BlockSizes()[block] = blockSize;
  ++gLiveBlocks;
  return block;
}

void FreeBlock(char* block, uint64_t blockSize) {
  if (block == nullptr) return;
  if (BlockSizes()[block] != blockSize) gReleaseSizesMatched = false;
  BlockSizes().erase(block);
  --gLiveBlocks;
  free(block);
}

uint64_t BlockSizeOf(const char* block) {
  auto found = BlockSizes().find(const_cast<char*>(block));
  return found == BlockSizes().end() ? 0 : found->second;
}
