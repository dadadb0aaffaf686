// The compressed form the Wii's games ship, ".onz": one whole archive as one LZ11 stream, unpacked as the
// archive it holds, whatever its name; a stream cut or damaged unpacks exactly as that archive cut at the
// byte where its stream fails.
#include "pack_fixture.h"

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

// The pack's lines for an ".onz" it wrote over an earlier one, with the note of its new size.
std::string WroteOnz(const std::string& scratch, const std::string& archive, size_t members, uint64_t earlierSize,
                     const std::string& earlierLine) {
  const uint64_t size = std::filesystem::file_size(scratch + "/" + archive);
  std::string lines = Wrote(archive, members) + "\n    " + earlierLine;
  if (size != earlierSize) {
    lines += "\n    Note: " + archive + " is now " + std::to_string(size) + " bytes (it was " +
             std::to_string(earlierSize) + "): the game's file list must say so";
  }
  return lines;
}

// The round trip of the files modders have: an .onz unpacked, packed untouched, gives the same archive
// inside a new stream; edited, the new stream holds the edit; and the first earlier one stays as .bak.
TEST_F(PackTest, AnOnzPacksBackIntoAnOnzThatHoldsTheSameArchiveAndThenTheEdits) {
  const std::string archive = BuildGamesArchive(StageMembers());
  const std::string original = CompressLz11Simply(archive);
  Put("stage1.onz", original);
  ASSERT_EQ(Run({"stage1.onz"}).exitStatus, 0);

  RunOutcome packed = Pack({"stage1"}, true);
  EXPECT_EQ(packed.standardOutput, PackerConsole({{"stage1", WroteOnz(scratch, "stage1.onz", 3, original.size(),
                                                                      "Kept the earlier archive as stage1.onz.bak")}}));
  const std::string stream = ReadWholeFile(scratch + "/stage1.onz");
  EXPECT_TRUE(DecodeLz11Minimally(stream) == archive) << "the same archive inside";
  EXPECT_EQ(stream.size() % 4, 0u);
  EXPECT_TRUE(ReadWholeFile(scratch + "/stage1.onz.bak") == original);
  EXPECT_FALSE(std::filesystem::exists(scratch + "/stage1.one")) << "no .one beside it";

  std::vector<MemberSpec> edited = StageMembers();
  edited[0].data = "an edited readme";
  Put("stage1/readme.txt", edited[0].data);
  Pack({"stage1"}, true);
  EXPECT_TRUE(DecodeLz11Minimally(ReadWholeFile(scratch + "/stage1.onz")) == BuildGamesArchive(edited));
  EXPECT_TRUE(ReadWholeFile(scratch + "/stage1.onz.bak") == original) << "the first one stays";
}

// Which archive a pack writes: FOLDER.one where both stand (the .onz told, and left), FOLDER.onz with
// --onz whatever stands (the .one left), and the form an earlier archive has, whatever its name.
TEST_F(PackTest, APackWritesTheOnzItIsAskedForAndTheFormAnEarlierArchiveHas) {
  const std::vector<MemberSpec> members = {{"a.txt", "alpha"}};
  Put("both/00_OrderList.txt", "a.txt\r\n");
  Put("both/a.txt", "alpha");
  const std::string earlierOnz = CompressLz11Simply(BuildGamesArchive({{"a.txt", "old"}}));
  Put("both.onz", earlierOnz);
  Put("both.one", BuildGamesArchive({{"a.txt", "old"}}));
  EXPECT_EQ(Pack({"both"}, true).standardOutput,
            PackerConsole({{"both", Wrote("both.one", 1) +
                                        "\n    Kept the earlier archive as both.one.bak\n    Note: both.onz stands "
                                        "too and was left as it is (--onz packs into it)"}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/both.one") == BuildGamesArchive(members));
  EXPECT_TRUE(ReadWholeFile(scratch + "/both.onz") == earlierOnz) << "left as it is";

  EXPECT_EQ(Pack({"--onz", "both"}, true).exitStatus, 0);
  EXPECT_TRUE(DecodeLz11Minimally(ReadWholeFile(scratch + "/both.onz")) == BuildGamesArchive(members));
  EXPECT_TRUE(ReadWholeFile(scratch + "/both.onz.bak") == earlierOnz);
  EXPECT_TRUE(ReadWholeFile(scratch + "/both.one") == BuildGamesArchive(members)) << "the .one left as it is";

  // A .one that is an LZ11 stream is packed back as one; a fresh folder with --onz gets a new .onz.
  Put("named/00_OrderList.txt", "a.txt\r\n");
  Put("named/a.txt", "alpha");
  Put("named.one", earlierOnz);
  Put("fresh/00_OrderList.txt", "a.txt\r\n");
  Put("fresh/a.txt", "alpha");
  EXPECT_EQ(Pack({"named"}, true).exitStatus, 0);
  EXPECT_EQ(Pack({"--onz", "fresh"}, true).exitStatus, 0);
  EXPECT_TRUE(DecodeLz11Minimally(ReadWholeFile(scratch + "/named.one")) == BuildGamesArchive(members));
  EXPECT_TRUE(DecodeLz11Minimally(ReadWholeFile(scratch + "/fresh.onz")) == BuildGamesArchive(members));
}

// An earlier .onz that does not decode is the user's file all the same: kept as the .bak, and the folder
// packed; a .bak that is a stream cut short is no whole archive, and is set aside.
TEST_F(PackTest, ADamagedEarlierOnzIsKeptAndACutOneAtTheBakIsSetAside) {
  const std::string whole = CompressLz11Simply(BuildGamesArchive({{"a.txt", std::string(40, 'o')}}));
  const std::string damaged = whole.substr(0, whole.size() / 2);
  Put("f/00_OrderList.txt", "a.txt\r\n");
  Put("f/a.txt", "alpha");
  Put("f.onz", damaged);
  EXPECT_EQ(Pack({"f"}, true).standardOutput,
            PackerConsole({{"f", Wrote("f.onz", 1) + "\n    Kept the earlier archive as f.onz.bak"}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/f.onz.bak") == damaged);
  EXPECT_TRUE(DecodeLz11Minimally(ReadWholeFile(scratch + "/f.onz")) == BuildGamesArchive({{"a.txt", "alpha"}}));

  Put("f/a.txt", "beta");
  Pack({"f"}, true);
  EXPECT_TRUE(std::filesystem::exists(scratch + "/f.onz.bak.old")) << "the cut .bak set aside";
  EXPECT_TRUE(ReadWholeFile(scratch + "/f.onz.bak.old") == damaged);
  EXPECT_TRUE(DecodeLz11Minimally(ReadWholeFile(scratch + "/f.onz.bak")) == BuildGamesArchive({{"a.txt", "alpha"}}));
}

// An archive past 16 MiB takes the stream's extended header, and packs back whole.
TEST_F(PackTest, AnOnzPast16MiBTakesTheExtendedHeader) {
  std::string large;
  for (size_t index = 0; large.size() < (17u << 20); ++index) large += "texture " + std::to_string(index) + "\n";
  Put("big/00_OrderList.txt", "t.txt\r\n");
  Put("big/t.txt", large);
  EXPECT_EQ(Pack({"--onz", "big"}, true).exitStatus, 0);
  const std::string stream = ReadWholeFile(scratch + "/big.onz");
  ASSERT_GE(stream.size(), 8u);
  EXPECT_EQ(stream.substr(0, 4), std::string("\x11\0\0\0", 4)) << "the size in the u32 after";
  EXPECT_TRUE(DecodeLz11Minimally(stream) == BuildGamesArchive({{"t.txt", large}}));
  EXPECT_EQ(Run({"big.onz"}).exitStatus, 0);
}

}  // namespace
