/*
 * Allocates blocks from 1 byte to just over 9 MiB, fills each and frees it; off Windows, those of
 * 4 MiB and more must start on a 2 MiB boundary.
 */
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

#include "memory_blocks.h"

namespace {

TEST(AllocateBlock, GivesWritableBlocksAndOnPosixAlignsLargeOnesForHugePages) {
  for (uint64_t blockSize : {uint64_t{1}, uint64_t{101}, uint64_t{4} << 20, (uint64_t{9} << 20) + 1}) {
    char* block = AllocateBlock(blockSize);
    ASSERT_NE(block, nullptr) << blockSize;
    memset(block, 0x5A, blockSize);
    EXPECT_EQ(block[blockSize - 1], 0x5A);
#ifndef _WIN32
    if (blockSize >= (uint64_t{4} << 20)) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (uintptr_t{2} << 20), 0u) << blockSize;
    }
#endif
    FreeBlock(block, blockSize);
  }
  // Releasing a null block must do no harm.
  FreeBlock(nullptr, 0);
}

}  // namespace
