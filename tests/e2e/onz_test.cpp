// The compressed form the Wii's games ship, ".onz": one whole archive as one LZ11 stream, unpacked as the
// archive it holds, whatever its name; a stream cut or damaged unpacks exactly as that archive cut at the
// byte where its stream fails.
#include "extractor_fixture.h"

namespace {

// Bytes that no run shortens, so that the simple stream holds every byte as a literal, eight to a group
// of nine bytes.
std::string Scrambled(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t index = 0; index < size; ++index) bytes[index] = static_cast<char>((index * 131 + seed * 17) % 251 + 1);
  return bytes;
}

std::vector<MemberSpec> StageMembers() {
  return {{"readme.txt", Scrambled(300, 1)}, {"space.bin", "space   "}, {"model.bin", Scrambled(500, 2)}};
}

TEST_F(ExtractorTest, AnOnzArchiveUnpacksAsTheArchiveItHoldsWhateverItsName) {
  const std::string archive = BuildGamesArchive(StageMembers());
  Put("stage1.onz", CompressLz11Simply(archive));
  Put("other.one", CompressLz11Simply(archive));  // an LZ11 stream by another name
  Put("plain.one", archive);
  EXPECT_EQ(Run({"stage1.onz", "other.one", "plain.one"}).standardOutput,
            ExpectedConsole({{"stage1.onz", ""}, {"other.one", ""}, {"plain.one", ""}}));
  const Tree_t expected = Folder("plain");
  EXPECT_EQ(expected.size(), 4u);
  EXPECT_EQ(Folder("stage1"), expected);
  EXPECT_EQ(Folder("other"), expected);
}

// Cut inside the second member, or damaged by a reference before the output's start: the same lines and
// the same folder as the archive itself cut where the stream fails.
TEST_F(ExtractorTest, ACutOrDamagedStreamUnpacksAsItsArchiveCutWhereItFails) {
  const std::string archive = BuildGamesArchive(StageMembers());
  const size_t inSecond = archive.find("space   ") + 4;
  std::string damaged = CompressLz11Simply("", archive.size(), false);
  damaged += '\0' + archive.substr(0, 8);                             // a group of eight literals: the header
  damaged += std::string("\x80\x2F\xFF", 3) + archive.substr(8, 40);  // three bytes from 4,096 back
  const struct {
    const char* name;
    std::string stream;
    size_t failsAt;  // the decoded bytes before the fault
  } cases[] = {
      {"cut", CompressLz11Simply(archive.substr(0, inSecond), archive.size(), false), inSecond},
      {"damaged", damaged, 8},
  };
  for (const auto& row : cases) {
    Put(std::string(row.name) + ".onz", row.stream);
    Put(std::string("plain_") + row.name + ".one", archive.substr(0, row.failsAt));
    RunOutcome compressed = Run({std::string(row.name) + ".onz"});
    RunOutcome plain = Run({std::string("plain_") + row.name + ".one"});
    const std::string arrow = std::string(" -> plain_") + row.name + ".one";
    std::string expected = plain.standardOutput;
    expected.replace(expected.find(arrow), arrow.size(), std::string(" -> ") + row.name + ".onz");
    EXPECT_EQ(compressed.standardOutput, expected) << row.name;
    EXPECT_NE(expected.find("Archive is damaged"), std::string::npos) << row.name << ": " << expected;
    EXPECT_EQ(Folder(row.name), Folder(std::string("plain_") + row.name)) << row.name;
  }
  EXPECT_EQ(Folder("cut").count("readme.txt"), 1u) << "the member wholly inside is written";
}

// Every stream that gives no archive says so in one line, as a file that is none does.
TEST_F(ExtractorTest, AnOnzThatGivesNoArchiveSaysWhyInOneLine) {
  std::string claimsTwoGiB = "\x11" + std::string(3, '\0');
  AppendUint32(claimsTwoGiB, 0x80000000u);
  claimsTwoGiB += '\0' + std::string("one.abcd");
  Put("large.onz", claimsTwoGiB);
  Put("none.onz", CompressLz11Simply("two.and more"));
  Put("short.onz", std::string("\x11\x05", 2));
  Put("empty24.onz", std::string("\x11\0\0\0\0\0\0\0", 8));  // a size of 0 in the extended form
  EXPECT_EQ(Run({"large.onz", "none.onz", "short.onz", "empty24.onz"}).standardOutput,
            ExpectedConsole({{"large.onz", "File is too large (2 GiB or more)"},
                             {"none.onz", "Doesn't appear to be a valid .one file"},
                             {"short.onz", "Doesn't appear to be a valid .one file"},
                             {"empty24.onz", "Archive is damaged: it ends inside its header"}}));
  EXPECT_FALSE(std::filesystem::exists(scratch + "/none"));
}

// A stream of a few hundred bytes can decode to megabytes of members: the room they need is asked of the
// disk against the file's own size, not the image's.
TEST_F(ExtractorTest, MembersAStreamDecodesToPastTheFreeRoomAreNotWritten) {
  SKIP_ON_WINDOWS("the full disk is a tmpfs mounted in a mount namespace, which Wine's server stands outside");
  if (!FullDiskAvailable()) GTEST_SKIP() << "this system lets no tmpfs be mounted inside unshare -m";
  const std::string archive = BuildGamesArchive({{"zeros.bin", std::string(8u << 20, '\0')}});
  const std::string stream = CompressLz11Simply(archive);
  ASSERT_LT(stream.size(), 1000u);
  Put("x.onz", stream);
  RunOutcome outcome = Run({"x.onz"}, {0, 0, 0, false, 4u << 20});
  EXPECT_EQ(outcome.standardOutput,
            ExpectedConsole({{"x.onz", "The members need 8.4 MB and the disk has 4.1 MB free"}}));
  EXPECT_FALSE(std::filesystem::exists(scratch + "/x"));
}

}  // namespace
