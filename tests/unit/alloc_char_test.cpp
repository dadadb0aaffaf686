/*
 * Checks how AllocChar resizes a character buffer and FreeChar releases it, over the fake
 * allocator and warning box. Each row of the table is filled, resized, compared and released. The
 * failure tests expect a return of 1, one box, and a buffer and length left as they were.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "row_name.h"

#include "archive.h"
#include "platform_fakes.h"

namespace {

struct Resize {
  const char* name;
  int32_t oldLength;  // 0 stands for the empty buffer, a null block
  int32_t newLength;
};

class AllocCharResize : public ::testing::TestWithParam<Resize> {
 protected:
  void SetUp() override { ResetPlatformFakes(); }
};

TEST_P(AllocCharResize, KeepsWhatFitsAndUpdatesBufferAndLength) {
  const Resize resize = GetParam();
  char* buffer = nullptr;
  int32_t length = 0;
  if (resize.oldLength > 0) {
    ASSERT_EQ(AllocChar(buffer, length, resize.oldLength), 0);
    for (int32_t index = 0; index < length; ++index) buffer[index] = static_cast<char>('a' + index);
  }
  // Taken as a baseline because the reset does not zero the count; it already includes the old
  // block, if there is one.
  const int liveBefore = gLiveBlocks;
  char* oldBlock = buffer;

  ASSERT_EQ(AllocChar(buffer, length, resize.newLength), 0);

  EXPECT_NE(buffer, nullptr);
  EXPECT_EQ(length, resize.newLength);
  // The block is one byte larger than the length: 101 bytes for 100, and 1 byte for 0, which is
  // why EmptyToEmpty also expects a buffer that is not null.
  EXPECT_EQ(BlockSizeOf(buffer), static_cast<uint64_t>(resize.newLength) + 1);
  EXPECT_EQ(gLiveBlocks, oldBlock == nullptr ? liveBefore + 1 : liveBefore) << "the old block must be freed";
  // The shorter length bounds what must survive: 4 bytes both for 10 to 4 and for 4 to 10. Bytes
  // added by growing are not checked.
  int32_t kept = resize.oldLength < resize.newLength ? resize.oldLength : resize.newLength;
  for (int32_t index = 0; index < kept; ++index) EXPECT_EQ(buffer[index], static_cast<char>('a' + index));
  EXPECT_TRUE(gShownBoxes.empty());
  FreeChar(buffer, length);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(gLiveBlocks, liveBefore - (oldBlock == nullptr ? 0 : 1));
  EXPECT_TRUE(gReleaseSizesMatched);
}

INSTANTIATE_TEST_SUITE_P(Resizes, AllocCharResize,
                         ::testing::Values(Resize{"FromEmpty", 0, 100}, Resize{"Shrunk", 10, 4}, Resize{"Grown", 4, 10},
                                           Resize{"EmptyToEmpty", 0, 0}),
                         RowName<Resize>);

TEST(AllocCharFailure, ShowsTheBoxAndLeavesTheBufferAsItWas) {
  // Starts once from a null buffer and once from a filled one, since a failure must preserve
  // either.
  for (int32_t oldLength : {0, 10}) {
    ResetPlatformFakes();
    char* buffer = nullptr;
    int32_t length = 0;
    if (oldLength > 0) {
      ASSERT_EQ(AllocChar(buffer, length, oldLength), 0);
      memcpy(buffer, "0123456789", 10);
    }
    char* oldBlock = buffer;
    // Set only after the first allocation, so that the resize is the call that fails.
    gFailingAllocations = 1;

    EXPECT_EQ(AllocChar(buffer, length, 20), 1);

    EXPECT_EQ(buffer, oldBlock);
    EXPECT_EQ(length, oldLength);
    if (oldLength > 0) {
      EXPECT_EQ(memcmp(buffer, "0123456789", 10), 0);
    }
    ASSERT_EQ(gShownBoxes.size(), 1u);
    EXPECT_EQ(gShownBoxes[0].text, "Could not reallocate memory");
    EXPECT_EQ(gShownBoxes[0].caption, "Error");
    FreeChar(buffer, length);
  }
}

TEST(AllocCharFailure, RefusesANegativeLength) {
  ResetPlatformFakes();
  char* buffer = nullptr;
  int32_t length = 0;
  EXPECT_EQ(AllocChar(buffer, length, -1), 1);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(gShownBoxes.size(), 1u);
}

}  // namespace
