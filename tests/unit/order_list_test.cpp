/*
 * Checks the order list text in both directions: splitting a list into names, and building one
 * from an archive's entries line by line. The split cases compare each returned name, with its
 * length, against the expected strings. The round trip sizes a buffer from an archive image,
 * appends one line per entry, then splits the result and expects the same names back.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "order_list.h"

namespace {

struct SplitCase {
  std::string text;
  std::vector<std::string> names;
};

TEST(SplitOrderList, TakesEveryLineEndPeopleWriteAndSkipsAByteOrderMark) {
  // A line end closes a name and does not open another, so "a\r\nb\r\n" gives two names, while
  // "\r\n" alone gives one empty name and empty text gives none.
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
    MemberName* names = nullptr;
    size_t nameCount = 0;
    ASSERT_EQ(SplitOrderList(splitCase.text.data(), splitCase.text.size(), &names, &nameCount), kListRead);
    std::vector<std::string> found;
    // The length is passed so that the test compares exactly the bytes the split counted; the
    // array must be read before it is freed.
    for (size_t index = 0; index < nameCount; ++index) found.emplace_back(names[index].name, names[index].nameLength);
    EXPECT_EQ(found, splitCase.names) << splitCase.text;
    free(names);
  }
}

TEST(SplitOrderList, RefusesTextThatIsNotAPlainList) {
  // The lengths are given because a literal with a 0 byte inside would otherwise be cut there: the
  // last text is 8 bytes, with the 0 at index 4.
  const std::string texts[] = {std::string("\xFF\xFE"
                                           "a\0",
                                           4),
                               std::string("\xFE\xFF\0a", 4), std::string("a\r\nb\0c\r\n", 8)};
  for (const std::string& text : texts) {
    MemberName* names = nullptr;
    size_t nameCount = 0;
    EXPECT_EQ(SplitOrderList(text.data(), text.size(), &names, &nameCount), kListNotPlainText);
  }
}

// What the extractor writes, the packer reads back: the same names, in the same order.
TEST(OrderList, WrittenThenSplitGivesTheSameNames) {
  const std::vector<std::string> names = {"a.bin", "", std::string(56, 'n'), "sub/x y", "a\rb", "\xE9t\xE9"};
  std::string image = BuildArchive(
      {{names[0], "1"}, {names[1], ""}, {names[2], "22"}, {names[3], ""}, {names[4], "4"}, {names[5], "5"}});
  const int32_t imageSize = static_cast<int32_t>(image.size());
  OrderListText list = {};
  // Each line takes the name's length plus 2 for "\r\n", here 7 + 2 + 58 + 9 + 5 + 5 = 86 bytes.
  list.capacity = OrderListSize(image.data(), imageSize, static_cast<uint32_t>(names.size()));
  std::vector<char> lines(list.capacity);
  list.lines = lines.data();
  for (uint32_t index = 0; index < names.size(); ++index) {
    ArchiveEntry entry = {};
    ASSERT_EQ(ReadEntry(image.data(), imageSize, index, &entry), 0);
    AppendOrderListLine(list, entry.name, entry.nameLength);
  }
  ASSERT_EQ(list.filled, list.capacity) << "the size was taken exactly";
  EXPECT_EQ(std::string(list.lines, list.filled), "a.bin\r\n\r\n" + names[2] + "\r\nsub/x y\r\na\rb\r\n\xE9t\xE9\r\n");

  MemberName* split = nullptr;
  size_t splitCount = 0;
  ASSERT_EQ(SplitOrderList(list.lines, list.filled, &split, &splitCount), kListRead);
  std::vector<std::string> found;
  for (size_t index = 0; index < splitCount; ++index) found.emplace_back(split[index].name, split[index].nameLength);
  free(split);
  EXPECT_EQ(found, names);
}

TEST(OrderList, ALineThatDoesNotFitIsLeftOut) {
  char lines[8];
  OrderListText list = {lines, 0, sizeof lines};
  AppendOrderListLine(list, "abc", 3);
  AppendOrderListLine(list, "defg", 4);  // 6 more bytes: past the 8
  // "abc" took 5 bytes, so these 3 fill the buffer to exactly 8: an exact fit is accepted, and a
  // line left out does not stop later ones.
  AppendOrderListLine(list, "h", 1);
  EXPECT_EQ(std::string(list.lines, list.filled), "abc\r\nh\r\n");
  // The capacity would hold the line, so it is the null buffer that must keep it out.
  OrderListText noMemory = {nullptr, 0, 100};
  AppendOrderListLine(noMemory, "abc", 3);
  EXPECT_EQ(noMemory.filled, 0u);
}

}  // namespace
