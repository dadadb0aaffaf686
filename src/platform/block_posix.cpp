// Heap blocks for archive images. Faulting in a large image page by page costs more than reading it, so
// large blocks are aligned to 2 MiB and, where the system has them, offered for transparent huge pages.
#include "memory_blocks.h"

#include <cstdlib>
#include <sys/mman.h>

namespace {

const uint64_t kHugePageSize = 2u << 20;
const uint64_t kSmallestMappedBlock = 4u << 20;

uint64_t RoundUpToHugePage(uint64_t byteCount) { return (byteCount + kHugePageSize - 1) & ~(kHugePageSize - 1); }

}  // namespace

char* AllocateBlock(uint64_t blockSize) {
  if (blockSize < kSmallestMappedBlock) return static_cast<char*>(malloc(blockSize));
  uint64_t mappedSize = RoundUpToHugePage(blockSize);
  uint64_t reservedSize = mappedSize + kHugePageSize;
  void* reserved = mmap(nullptr, reservedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (reserved == MAP_FAILED) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(reserved);
  uintptr_t aligned = (start + kHugePageSize - 1) & ~static_cast<uintptr_t>(kHugePageSize - 1);
  if (aligned > start) munmap(reserved, aligned - start);
  uintptr_t end = aligned + mappedSize;
  uintptr_t reservedEnd = start + reservedSize;
  if (reservedEnd > end) munmap(reinterpret_cast<void*>(end), reservedEnd - end);
#ifdef ONE_HAVE_MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), mappedSize, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<char*>(aligned);
}

void FreeBlock(char* block, uint64_t blockSize) {
  if (block == nullptr) return;
  if (blockSize < kSmallestMappedBlock) {
    free(block);
    return;
  }
  munmap(block, RoundUpToHugePage(blockSize));
}
