/*
 * Checks the steps that turn an order list into an archive's fixed parts: splitting the text into
 * names, adding up the archive's size within its limit, and laying out the header and entries byte
 * by byte.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "pack_list.h"

namespace {

struct SplitCase {
  std::string text;
  std::vector<std::string> names;
};

TEST(SplitOrderList, TakesEveryLineEndPeopleWriteAndSkipsAByteOrderMark) {
  // The mark's literal is kept apart from the "a" after it, since a hex escape takes in every hex
  // digit that follows.
  const SplitCase cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},  // as the extractor writes it
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},  // no end on the last line
      {"a\n\nb\n", {"a", "", "b"}},
      {"\r\n", {""}},
      {"", {}},
      {"\xEF\xBB\xBF"
       "a\r\n",
       {"a"}},
      {"a\rb\r\n", {"a\rb"}},  // a CR inside a line is the name's
      {"with space \r\n", {"with space "}},
  };
  for (const SplitCase& splitCase : cases) {
    ListedName* names = nullptr;
    size_t nameCount = 0;
    // A failed case ends the whole test here, so the array below is read and freed only after a
    // successful split.
    ASSERT_EQ(SplitOrderList(splitCase.text.data(), splitCase.text.size(), &names, &nameCount), kListRead);
    std::vector<std::string> found;
    for (size_t index = 0; index < nameCount; ++index) found.emplace_back(names[index].name, names[index].nameLength);
    EXPECT_EQ(found, splitCase.names) << splitCase.text;
    free(names);
  }
}

TEST(SplitOrderList, RefusesTextThatIsNotAPlainList) {
  const std::string texts[] = {std::string("\xFF\xFE"
                                           "a\0",
                                           4),
                               std::string("\xFE\xFF\0a", 4), std::string("a\r\nb\0c\r\n", 8)};
  for (const std::string& text : texts) {
    ListedName* names = nullptr;
    size_t nameCount = 0;
    EXPECT_EQ(SplitOrderList(text.data(), text.size(), &names, &nameCount), kListNotPlainText);
  }
}

TEST(ArchiveSize, StopsAtTheExtractorsLimit) {
  // 8-byte header, 64-byte entries, then the data; the extractor reads at most 2^31 - 1 bytes.
  const uint64_t fitting[] = {100, 2147483647ull - 8 - 128 - 100};
  uint64_t size = 0;
  ASSERT_EQ(ArchiveSize(fitting, 2, &size), 0);
  EXPECT_EQ(size, 2147483647ull);
  // One byte more than the fitting case, so the total is 2^31 and must be refused.
  const uint64_t oneMore[] = {100, 2147483647ull - 8 - 128 - 99};
  EXPECT_EQ(ArchiveSize(oneMore, 2, &size), 1);
  // These two add up to 0 in 64 bits, so a sum that wrapped would look like a tiny archive and
  // pass the limit.
  const uint64_t huge[] = {UINT64_MAX, 1};
  EXPECT_EQ(ArchiveSize(huge, 2, &size), 1);
  // With no entries the null array is accepted and the size is the 8-byte header alone.
  EXPECT_EQ(ArchiveSize(nullptr, 0, &size), 0);
  EXPECT_EQ(size, 8u);
}

TEST(LayOut, WritesTheHeaderAndEntriesLittleEndianWithTheNamePadded) {
  char header[8];
  LayOutHeader(0x01020304u, header);
  EXPECT_EQ(std::string(header, 8), std::string("one.\x04\x03\x02\x01", 8));
  char entry[64];
  // Filling with 'x' first makes any byte the layout leaves unwritten show up in the comparison.
  memset(entry, 'x', sizeof entry);
  LayOutEntry("ab", 2, 0xA0B0C0D0u, 5, entry);
  // The name and its padding take 2 + 54 = 56 bytes, then come two 4-byte numbers, low byte first,
  // which makes 64.
  EXPECT_EQ(std::string(entry, 64),
            std::string("ab") + std::string(54, '\0') + "\xD0\xC0\xB0\xA0\x05" + std::string(3, '\0'));
  const std::string fullName(56, 'n');
  // The buffer still holds "ab" and its padding, so all 56 bytes have to be overwritten for this
  // to match.
  LayOutEntry(fullName.data(), 56, 1, 2, entry);
  EXPECT_EQ(std::string(entry, 56), fullName) << "a 56-byte name fills the field with no 0 byte";
}

}  // namespace
