// The compressed form the Wii's games ship, ".onz": one whole archive as one LZ11 stream, unpacked as the
// archive it holds, whatever its name; a stream cut or damaged unpacks exactly as that archive cut at the
// byte where its stream fails.
#include <chrono>
#include <filesystem>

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

// The round trip of the files modders have: an .onz unpacked and packed untouched is left as it stands,
// the file itself and its time; edited, a new stream holds the edit, and the earlier one is kept as .bak.
TEST_F(PackTest, AnOnzPacksBackIntoAnOnzThatHoldsTheSameArchiveAndThenTheEdits) {
  const std::string archive = BuildGamesArchive(StageMembers());
  const std::string original = CompressLz11Simply(archive);
  Put("stage1.onz", original);
  ASSERT_EQ(Run({"stage1.onz"}).exitStatus, 0);
  const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  std::filesystem::last_write_time(scratch + "/stage1.onz", longAgo);

  EXPECT_EQ(Pack({"stage1"}, true).standardOutput, PackerConsole({{"stage1", LeftAsItIs("stage1.onz")}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/stage1.onz") == original) << "the stream as it was, not made again";
  EXPECT_TRUE(std::filesystem::last_write_time(scratch + "/stage1.onz") == longAgo) << "and not written";
  EXPECT_FALSE(std::filesystem::exists(scratch + "/stage1.onz.bak")) << "no .bak of an archive left as it is";
  EXPECT_FALSE(std::filesystem::exists(scratch + "/stage1.one")) << "no .one beside it";

  std::vector<MemberSpec> edited = StageMembers();
  edited[0].data = "an edited readme";
  Put("stage1/readme.txt", edited[0].data);
  const std::string lines = Pack({"stage1"}, true).standardOutput;
  EXPECT_EQ(lines, PackerConsole({{"stage1", WroteOnz(scratch, "stage1.onz", 3, original.size(),
                                                      "Kept the earlier archive as stage1.onz.bak")}}));
  const std::string stream = ReadWholeFile(scratch + "/stage1.onz");
  EXPECT_TRUE(DecodeLz11Minimally(stream) == BuildGamesArchive(edited));
  EXPECT_EQ(stream.size() % 4, 0u);
  EXPECT_TRUE(ReadWholeFile(scratch + "/stage1.onz.bak") == original);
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

namespace {

struct SameSizeEdit {
  const char* what;
  const char* archive;  // "f.one" or "f.onz"
  const char* file;
  size_t at;  // the byte changed, of the file's bytes
};

// An edit that changes no size leaves the table as it was: the pack finds it in the members' bytes, in
// either form, in a small member and in the last byte of one past the piece compared at a time (1 MiB),
// and writes the archive anew, the earlier one kept.
TEST_F(PackTest, AnEditThatKeepsEverySizeIsPackedInEitherForm) {
  std::string large(3u << 20, 'l');
  const std::vector<MemberSpec> members = {{"a.txt", "alpha"}, {"large.bin", large}, {"c.txt", "gamma"}};
  const SameSizeEdit edits[] = {
      {"a small member", "f.one", "a.txt", 4},
      {"the last byte of a large member", "f.one", "large.bin", (3u << 20) - 1},
      {"a small member, compressed", "f.onz", "c.txt", 0},
      {"the last byte of a large member, compressed", "f.onz", "large.bin", (3u << 20) - 1},
  };
  for (const SameSizeEdit& edit : edits) {
    std::filesystem::remove_all(scratch);
    const std::string archive = BuildGamesArchive(members);
    const bool compressed = std::string(edit.archive) == "f.onz";
    Put(edit.archive, compressed ? CompressLz11Simply(archive) : archive);
    ASSERT_EQ(Run({edit.archive}).exitStatus, 0) << edit.what;
    std::vector<MemberSpec> edited = members;
    for (MemberSpec& member : edited) {
      if (member.name == edit.file) member.data[edit.at] = '!';
      if (member.name == edit.file) Put(std::string("f/") + edit.file, member.data);
    }
    const std::string lines = Pack({"f"}, true).standardOutput;
    EXPECT_NE(lines.find("Wrote " + std::string(edit.archive) + ": 3 members"), std::string::npos) << edit.what << ":\n"
                                                                                                   << lines;
    const std::string packed = ReadWholeFile(scratch + "/" + edit.archive);
    EXPECT_TRUE((compressed ? DecodeLz11Minimally(packed) : packed) == BuildGamesArchive(edited)) << edit.what;
    EXPECT_TRUE(std::filesystem::exists(scratch + "/" + edit.archive + ".bak")) << edit.what;
  }
}

}  // namespace
