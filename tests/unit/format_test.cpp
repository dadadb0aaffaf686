#include <climits>
#include <gtest/gtest.h>

#include "archive_builder.h"
#include "format.h"

namespace {

TEST(ReadUint32LittleEndian, ReadsLowByteFirstWithoutSignExtension) {
  const char bytes[] = {'\x01', '\x02', '\x03', '\x84'};
  EXPECT_EQ(ReadUint32LittleEndian(bytes), 0x84030201u);
}

TEST(ReadEntryCount, NeedsTheWholeHeader) {
  std::string image = BuildRawArchive(0x01020304, {}, "");
  for (int32_t size = 0; size < 8; ++size) {
    uint32_t entryCount = 7;
    EXPECT_EQ(ReadEntryCount(image.data(), size, &entryCount), 1) << size;
    EXPECT_EQ(entryCount, 7u);
  }
  uint32_t entryCount = 0;
  EXPECT_EQ(ReadEntryCount(image.data(), 8, &entryCount), 0);
  EXPECT_EQ(entryCount, 0x01020304u);
}

struct ListedCase {
  int32_t imageSize;
  uint32_t entryCount;
  uint32_t listed;
};

TEST(CountListedEntries, CountsOnlyNameFieldsInsideTheImage) {
  const ListedCase cases[] = {
      {8, 5, 0},        // no table at all
      {63, 1, 0},       // the name field stops one byte short
      {64, 1, 1},       // the name field ends with the image; offset and size are missing
      {72, 1, 1},       // one whole entry
      {72, 0, 0},       // what follows a count of 0 is no entry
      {72 + 56, 3, 2},  // the second name field ends with the image
      {72 + 55, 3, 1}, {INT32_MAX, 0xFFFFFFFFu, 33554431u}  // the next name field would end one byte past the image,
  };
  for (const ListedCase& listedCase : cases) {
    EXPECT_EQ(CountListedEntries(listedCase.imageSize, listedCase.entryCount), listedCase.listed)
        << listedCase.imageSize << " bytes, " << listedCase.entryCount << " entries";
  }
}

struct EntryCase {
  const char* what;
  std::string nameField;
  uint32_t dataOffset;
  uint32_t dataSize;
  int32_t imageSize;  // of the image the entry sits in; -1 for the whole built archive
  size_t nameLength;
  bool dataInImage;
};

TEST(ReadEntry, TakesTheNameToItsZeroAndChecksTheDataIn64Bits) {
  const std::string fullName(56, 'n');
  // One entry, then 16 data bytes: the image is 88 bytes.
  const EntryCase cases[] = {
      {"ordinary", "a.bin", 72, 16, -1, 5, true},
      {"data ends exactly at the end", "a", 80, 8, -1, 1, true},
      {"data one byte past the end", "a", 80, 9, -1, 1, false},
      {"data inside the header", "a", 0, 8, -1, 1, true},
      {"empty data at the very end", "a", 88, 0, -1, 1, true},
      {"offset past the end", "a", 89, 0, -1, 1, false},
      {"offset plus size wraps at 32 bits", "a", 0xFFFFFFF0u, 0x20, -1, 1, false},
      {"both at their largest", "a", 0xFFFFFFFFu, 0xFFFFFFFFu, -1, 1, false},
      {"56-byte name without a 0 byte", fullName, 72, 1, -1, 56, true},
      {"55-byte name: its 0 is the field's last byte", fullName.substr(0, 55), 72, 1, -1, 55, true},
      {"54-byte name", fullName.substr(0, 54), 72, 1, -1, 54, true},
      {"empty name", "", 72, 1, -1, 0, true},
      {"offset and size cut off", "a.bin", 0, 0, 64, 5, false},
      {"size cut off", "a.bin", 0, 0, 71, 5, false},
  };
  for (const EntryCase& entryCase : cases) {
    std::string image =
        BuildRawArchive(1, {{entryCase.nameField, entryCase.dataOffset, entryCase.dataSize}}, std::string(16, 'd'));
    int32_t imageSize = entryCase.imageSize < 0 ? static_cast<int32_t>(image.size()) : entryCase.imageSize;
    ArchiveEntry entry = {};
    ASSERT_EQ(ReadEntry(image.data(), imageSize, 0, &entry), 0) << entryCase.what;
    EXPECT_EQ(entry.name, image.data() + 8) << entryCase.what;
    EXPECT_EQ(entry.nameLength, entryCase.nameLength) << entryCase.what;
    EXPECT_EQ(entry.dataInImage, entryCase.dataInImage) << entryCase.what;
    if (entry.dataInImage) {
      EXPECT_EQ(entry.dataOffset, entryCase.dataOffset) << entryCase.what;
      EXPECT_EQ(entry.dataSize, entryCase.dataSize) << entryCase.what;
    }
  }
}

TEST(ReadEntry, FindsLaterEntriesAt64ByteSteps) {
  std::string image = BuildArchive({{"first", "1"}, {"second", "22"}, {"third", "333"}});
  ArchiveEntry third = {};
  ASSERT_EQ(ReadEntry(image.data(), static_cast<int32_t>(image.size()), 2, &third), 0);
  EXPECT_EQ(std::string(third.name, third.nameLength), "third");
  EXPECT_EQ(std::string(image.data() + third.dataOffset, third.dataSize), "333");
}

TEST(ReadEntry, RefusesAnIndexWhoseNameFieldIsNotInTheImage) {
  std::string image = BuildArchive({{"first", "1"}, {"second", "22"}});
  const int32_t imageSize = static_cast<int32_t>(image.size());
  // The second name field ends at byte 8 + 64 + 56 = 128: one byte less and it is not in the image.
  const struct {
    int32_t imageSize;
    uint32_t entryIndex;
    int expected;
  } cases[] = {{128, 1, 0}, {127, 1, 1}, {imageSize, 2, 1}, {imageSize, 0xFFFFFFFFu, 1}};
  for (const auto& indexCase : cases) {
    ArchiveEntry entry = {};
    entry.nameLength = 99;
    EXPECT_EQ(ReadEntry(image.data(), indexCase.imageSize, indexCase.entryIndex, &entry), indexCase.expected)
        << indexCase.imageSize << " bytes, entry " << indexCase.entryIndex;
    if (indexCase.expected != 0) {
      EXPECT_EQ(entry.nameLength, 99u) << "the entry is left as it was";
    }
  }
}

}  // namespace
