/*
 * Collects the boxes in a list instead of showing them.
 */
#include "warning_box.h"
#include "platform_fakes.h"

std::vector<ShownBox> gShownBoxes;

void ShowWarningBox(const char* text, const char* caption) { gShownBoxes.push_back({text, caption}); }

// gLiveBlocks keeps its count across a reset.
void ResetPlatformFakes() {
  gFailingAllocations = 0;
  gSucceedingAllocations = 0;
  gReleaseSizesMatched = true;
  gShownBoxes.clear();
}
