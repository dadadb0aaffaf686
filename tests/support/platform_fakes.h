// Stand-ins for the allocation and the warning box, linked into unit tests in place of the real ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How many of the coming allocations fail, after how many that succeed first.
extern int gFailingAllocations;
extern int gSucceedingAllocations;
// Blocks handed out and not yet given back, and whether every release named its block's own size.
extern int gLiveBlocks;
extern bool gReleaseSizesMatched;

struct ShownBox {
  std::string text;
  std::string caption;
};
extern std::vector<ShownBox> gShownBoxes;

// Both fakes as new; needs both linked.
void ResetPlatformFakes();

// The size a live block was obtained with, 0 for none.
uint64_t BlockSizeOf(const char* block);
