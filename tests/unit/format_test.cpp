#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "format.h"
#include "pack_plan.h"

namespace {

TEST(ReadUint32LittleEndian, ReadsLowByteFirstWithoutSignExtension) {
  const char bytes[] = {'\x01', '\x02', '\x03', '\x84'};
  EXPECT_EQ(ReadUint32LittleEndian(bytes), 0x84030201u);
}

TEST(ReadEntryCount, NeedsTheWholeHeader) {
  std::string image = BuildRawArchive(0x01020304, {}, "");
  for (int32_t size = 0; size < 8; ++size) {
    // Not the count in the header, so a failed read that still wrote its output would show.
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
  // The name field of entry n, counted from 1, ends at byte 8 + 64 * (n - 1) + 56 = 64 * n. An
  // image therefore lists at most imageSize / 64 entries, rounded down, and never more than the
  // header's count: 128 bytes hold 2, 127 hold 1, and 2147483647 hold 33554431.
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

// The wrapping case adds 0xFFFFFFF0 and 0x20. In 32 bits that gives 0x10, which would pass for a
// place inside the 88-byte image; in 64 bits it gives 0x100000010, far past the end.
TEST(ReadEntry, TakesTheNameToItsZeroAndChecksTheDataIn64Bits) {
  // A name that fills its field leaves no room for a 0 byte, so its length has to come from the
  // field's size.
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
    // The call succeeds as long as the name field is in the image. Data outside the image, or an
    // offset and size cut off, only leave dataInImage false.
    ASSERT_EQ(ReadEntry(image.data(), imageSize, 0, &entry), 0) << entryCase.what;
    // The name points into the image just past the header. It is no copy, so it lasts only as long
    // as the image does.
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
  // Indexes start at 0, so index 2 is the third entry, at byte 8 + 2 * 64 = 136.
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
  // For index 0xFFFFFFFF, a position worked out in 32 bits would wrap to 8 - 64 = -56, before the
  // image, and so seem to lie within its end.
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

// Entries of these data sizes, with no names.
std::vector<PlannedEntry> SizedEntries(const std::vector<uint64_t>& dataSizes) {
  std::vector<PlannedEntry> entries;
  for (uint64_t dataSize : dataSizes) entries.push_back({{"", 0}, {"", 0}, nullptr, dataSize});
  return entries;
}

// The layout of the archives one_pack wrote before it kept the games': every member right after the last.
const ArchiveLayout kTightLayout = {1, 0, 1, false, false};

TEST(ArchiveSize, StopsAtTheExtractorsLimitWithItsPaddingCounted) {
  // 8-byte header, 64-byte entries, then the data; the extractor reads at most 2^31 - 1 bytes.
  uint64_t size = 0;
  ASSERT_EQ(ArchiveSize(SizedEntries({100, 2147483647ull - 8 - 128 - 100}).data(), 2, kTightLayout, &size), 0);
  EXPECT_EQ(size, 2147483647ull);
  EXPECT_EQ(ArchiveSize(SizedEntries({100, 2147483647ull - 8 - 128 - 99}).data(), 2, kTightLayout, &size), 1);
  EXPECT_EQ(ArchiveSize(SizedEntries({UINT64_MAX, 1}).data(), 2, kTightLayout, &size), 1);
  EXPECT_EQ(ArchiveSize(nullptr, 0, kTightLayout, &size), 0);
  EXPECT_EQ(size, 8u);
  // As the games lay it out: the first at 160, the second at 288, the end padded to a multiple of 32
  // above the last byte, which must stay below 2^31 - 1.
  const uint64_t kLastSize = 2147483616ull - 288 - 1;
  ASSERT_EQ(ArchiveSize(SizedEntries({100, kLastSize}).data(), 2, GamesLayout(), &size), 0);
  EXPECT_EQ(size, 2147483616ull);
  EXPECT_EQ(ArchiveSize(SizedEntries({100, kLastSize + 1}).data(), 2, GamesLayout(), &size), 1)
      << "its padding takes the archive to 2 GiB";
  ASSERT_EQ(ArchiveSize(nullptr, 0, GamesLayout(), &size), 0);
  EXPECT_EQ(size, 32u);
}

TEST(LayOut, WritesTheHeaderAndEntriesLittleEndianWithTheNamePadded) {
  char header[8];
  LayOutHeader(0x01020304u, header);
  EXPECT_EQ(std::string(header, 8), std::string("one.\x04\x03\x02\x01", 8));
  char entry[64];
  // Filled beforehand, so that a padding byte LayOutEntry did not write would show as an x.
  memset(entry, 'x', sizeof entry);
  LayOutEntry("ab", 2, 0xA0B0C0D0u, 5, entry);
  EXPECT_EQ(std::string(entry, 64),
            std::string("ab") + std::string(54, '\0') + "\xD0\xC0\xB0\xA0\x05" + std::string(3, '\0'));
  const std::string fullName(56, 'n');
  LayOutEntry(fullName.data(), 56, 1, 2, entry);
  EXPECT_EQ(std::string(entry, 56), fullName) << "a 56-byte name fills the field with no 0 byte";
}

// Receives the pieces of LayOutTable and appends them to the string behind `image`, so that the
// table grows right after the header already in it.
int AppendTo(void* image, const char* bytes, size_t byteCount) {
  static_cast<std::string*>(image)->append(bytes, byteCount);
  return 0;
}

// Laid out, then read back: what the packer writes is what the extractor reads.
TEST(LayOut, ATableInPiecesReadsBackEntryByEntry) {
  const std::string fiftyFive(55, 'f');
  const MemberName names[] = {{"first", 5}, {"", 0}, {fiftyFive.data(), 55}, {"last", 4}};
  const uint64_t dataSizes[] = {3, 0, 70000, 1};
  std::vector<PlannedEntry> entries;
  for (size_t index = 0; index < 4; ++index) entries.push_back({names[index], names[index], nullptr, dataSizes[index]});
  uint64_t archiveSize = 0;
  ASSERT_EQ(ArchiveSize(entries.data(), 4, kTightLayout, &archiveSize), 0);
  std::string image(kHeaderSize, '\0');
  LayOutHeader(4, &image[0]);
  char piece[3 * kEntrySize];
  ASSERT_EQ(LayOutTable(entries.data(), 4, kTightLayout, piece, 3, AppendTo, &image),
            0);  // two pieces, as the packer writes
  ASSERT_EQ(image.size(), kHeaderSize + 4 * kEntrySize);
  image.resize(archiveSize, 'd');

  const int32_t imageSize = static_cast<int32_t>(image.size());
  uint32_t entryCount = 0;
  ASSERT_EQ(ReadEntryCount(image.data(), imageSize, &entryCount), 0);
  ASSERT_EQ(entryCount, 4u);
  uint32_t expectedOffset = kHeaderSize + 4 * kEntrySize;
  for (uint32_t index = 0; index < entryCount; ++index) {
    ArchiveEntry entry = {};
    ASSERT_EQ(ReadEntry(image.data(), imageSize, index, &entry), 0);
    EXPECT_EQ(std::string(entry.name, entry.nameLength), std::string(names[index].name, names[index].nameLength));
    EXPECT_EQ(entry.dataOffset, expectedOffset) << index;
    EXPECT_EQ(entry.dataSize, dataSizes[index]) << index;
    EXPECT_TRUE(entry.dataInImage) << index;
    expectedOffset += entry.dataSize;
  }
}

// Members of sizes that tell the rules apart: some a multiple of 32 (the games' rule then leaves a gap of
// 32, the rule of "at or above" none), one empty, one of 40 (which 64-alignment rounds otherwise).
std::vector<MemberSpec> TellingMembers() {
  return {{"a.bin", std::string(37, 'a')}, {"space.bin", "space   "},
          {"b.bin", std::string(64, 'b')}, {"empty.bin", ""},
          {"c.bin", std::string(40, 'c')}, {"d.bin", std::string(32, 'd')}};
}

// What LearnLayout gives for an archive image.
ArchiveLayout LearnedFrom(const std::string& image) {
  uint32_t entryCount = ReadUint32LittleEndian(image.data() + 4);
  return LearnLayout(image.data() + 8, entryCount, image.size());
}

// The image the packer would lay out for `members` by `layout`: its table and its size.
std::string LaidOutBy(const std::vector<MemberSpec>& members, const ArchiveLayout& layout) {
  std::vector<PlannedEntry> entries;
  for (const MemberSpec& member : members) {
    MemberName name = {member.name.data(), member.name.size()};
    entries.push_back({name, name, nullptr, member.data.size()});
  }
  uint64_t archiveSize = 0;
  EXPECT_EQ(ArchiveSize(entries.data(), entries.size(), layout, &archiveSize), 0);
  std::string image(kHeaderSize, '\0');
  LayOutHeader(static_cast<uint32_t>(entries.size()), &image[0]);
  char piece[kEntrySize];
  EXPECT_EQ(LayOutTable(entries.data(), entries.size(), layout, piece, 1, AppendTo, &image), 0);
  return image + std::to_string(archiveSize);
}

// The table and size of a whole image, in LaidOutBy's form.
std::string TableAndSize(const std::string& image) {
  return image.substr(0, 8 + 64 * ReadUint32LittleEndian(image.data() + 4)) + std::to_string(image.size());
}

// Whatever rule laid an archive out, the one learned from it lays the same members out to the same table
// and size, byte for byte: with empty members and sizes that are multiples of 32 among them, with one
// member and with none.
TEST(LearnLayout, GivesBackTheRuleOfEveryLayoutTheArchivesHave) {
  const std::vector<std::vector<MemberSpec>> memberSets = {
      TellingMembers(), {{"one.bin", std::string(45, 'o')}}, {{"one.bin", std::string(64, 'o')}}, {}};
  for (const NamedPlacement& row : kKnownPlacements) {
    for (const std::vector<MemberSpec>& members : memberSets) {
      const std::string archive = BuildPlacedArchive(members, row.placement);
      EXPECT_EQ(LaidOutBy(members, LearnedFrom(archive)), TableAndSize(archive))
          << row.name << ", " << members.size() << " members";
    }
  }
}

// Where two rules fit (no size a multiple of 32, so no gap tells "strictly above" from "at or above"),
// the games' is kept; and where no rule gives the archive's offsets, the games' applies.
TEST(LearnLayout, KeepsTheGamesRuleWhereTwoFitOrNoneDoes) {
  const std::vector<MemberSpec> members = {{"a", std::string(5, 'a')}, {"b", std::string(70, 'b')}, {"c", "c"}};
  const ArchiveLayout games = GamesLayout();
  auto expectGames = [&games](const std::string& image, const char* what) {
    ArchiveLayout learned = LearnedFrom(image);
    EXPECT_TRUE(learned.firstAlignment == games.firstAlignment && learned.firstGap == games.firstGap &&
                learned.alignment == games.alignment && learned.gapAlways == games.gapAlways &&
                learned.paddedEnd == games.paddedEnd)
        << what << ": " << learned.firstAlignment << " " << learned.firstGap << " " << learned.alignment << " "
        << learned.gapAlways << " " << learned.paddedEnd;
  };
  expectGames(BuildPlacedArchive(members, {32, 0, 32, false, true}), "two rules fit");
  const std::string data(200, 'x');
  const uint32_t table = 8 + 3 * 64;
  expectGames(BuildRawArchive(3, {{"a", table + 96, 5}, {"b", table, 70}, {"c", table + 160, 1}}, data),
              "members out of table order");
  expectGames(BuildRawArchive(3, {{"a", table, 64}, {"b", table + 32, 64}, {"c", table + 128, 1}}, data),
              "overlapping members");
  expectGames(BuildRawArchive(3, {{"a", table, 5}, {"b", table + 7, 70}, {"c", table + 90, 1}}, data),
              "irregular gaps");
  expectGames(BuildRawArchive(1, {{"a", 0, 5}}, data), "an entry at offset 0");
  const std::string tight = BuildPlacedArchive(members, kTightPlacement);
  EXPECT_NE(LearnedFrom(tight).alignment, 32u) << "the tight layout is learned where it fits";
  ArchiveLayout huge = LearnLayout(tight.data() + 8, 3, 2147483648ull);
  EXPECT_EQ(huge.alignment, 32u) << "an archive of 2 GiB: no offset can say where it ends";
  EXPECT_TRUE(huge.gapAlways && huge.paddedEnd);
}

// By the games' rule: the first member 24 bytes after the table, each at the first multiple of 32 above
// the last one's end, strictly (an empty member too), and the file padded so.
TEST(LayOut, TheGamesRulePlacesEachMemberAsTheGamesDo) {
  const std::vector<MemberSpec> members = TellingMembers();
  EXPECT_EQ(LaidOutBy(members, GamesLayout()), TableAndSize(BuildGamesArchive(members)));
  const std::string games = BuildGamesArchive(members);
  const uint32_t expected[] = {416, 480, 512, 608, 640, 704};  // 8 + 6 * 64 = 392, rounded up to 416
  for (uint32_t index = 0; index < 6; ++index) {
    EXPECT_EQ(ReadUint32LittleEndian(games.data() + 8 + 64 * index + 56), expected[index]) << index;
  }
  EXPECT_EQ(games.size(), 768u) << "d.bin ends at 736, a multiple of 32, and 32 zero bytes follow it";
}

}  // namespace
