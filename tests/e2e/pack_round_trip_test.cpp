// The packer against the extractor: the round trip both ways over generated archives of any layout, and
// lists as people edit them.
#include <random>
#include <set>

#include "pack_fixture.h"

namespace {

// Names the extractor writes as files of their own on every platform: no folder part, no CR or LF, none
// refused, none the same file as another (letters of one case only beyond ASCII, where case is ignored),
// no trailing dot or space. Bytes above 0x7F are letters of the Western code page.
class NameMaker {
 public:
  explicit NameMaker(unsigned seed) : random_(seed) {}

  std::string Name(std::set<std::string>* taken) {
    static const std::string kMiddle =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=()[]{}#!~' .\xE9\xE8\xFC\xF1\xE4";
    static const std::string kLast = "abcdefghijklmnopqrstuvwxyz0123456789\xE9";
    for (;;) {
      size_t length = Below(6) == 0 ? 56 : 1 + Below(20);
      std::string name = "m";  // no device name and not the order list starts so
      while (name.size() + 1 < length) name += kMiddle[Below(kMiddle.size())];
      if (length > 1) name += kLast[Below(kLast.size())];
      std::string folded;
      for (char character : name) folded += static_cast<char>(tolower(static_cast<unsigned char>(character)));
      if (taken->insert(folded).second) return name;
    }
  }
  std::string Data() {
    std::string data(Below(300), '\0');
    for (char& byte : data) byte = static_cast<char>(Below(256));
    return data;
  }
  size_t Below(size_t limit) { return static_cast<size_t>(random_() % limit); }

 private:
  std::mt19937 random_;
};

std::vector<MemberSpec> MakeMembers(NameMaker& maker) {
  std::vector<MemberSpec> members;
  std::set<std::string> taken;
  size_t count = maker.Below(12);
  for (size_t index = 0; index < count; ++index) members.push_back({maker.Name(&taken), maker.Data()});
  if (maker.Below(4) == 0) {
    members.insert(members.begin() + static_cast<std::ptrdiff_t>(maker.Below(members.size() + 1)), {"", ""});
  }
  return members;
}

// The same members in any layout: the data anywhere in the file, in any order, with gaps and overlaps.
std::string ScatteredArchive(const std::vector<MemberSpec>& members, NameMaker& maker) {
  std::string data;
  uint32_t tableEnd = static_cast<uint32_t>(8 + 64 * members.size());
  std::vector<RawEntry> entries(members.size());
  std::vector<size_t> order;
  for (size_t index = 0; index < members.size(); ++index) order.push_back(index);
  for (size_t index = order.size(); index > 1; --index) std::swap(order[index - 1], order[maker.Below(index)]);
  for (size_t index : order) {
    data += std::string(maker.Below(3) == 0 ? maker.Below(40) : 0, 'g');  // a gap
    size_t overlap = maker.Below(3) == 0 ? std::min(data.size(), maker.Below(10)) : 0;
    std::string bytes = members[index].data;
    if (bytes.size() < overlap) overlap = 0;
    bytes.replace(0, overlap, data.substr(data.size() - overlap));  // it starts where the last one ends
    entries[index] = {members[index].name, static_cast<uint32_t>(tableEnd + data.size() - overlap),
                      static_cast<uint32_t>(bytes.size())};
    data += bytes.substr(overlap);
  }
  for (RawEntry& entry : entries) entry.nameField.resize(56, '\0');
  return BuildRawArchive(static_cast<uint32_t>(members.size()), entries, data);
}

TEST_F(PackTest, UnpackingThenPackingGivesTheSameArchiveByteForByte) {
  NameMaker maker(20261222);
  std::vector<std::string> archives, folders, originals;
  std::vector<std::pair<std::string, std::string>> extracted, packed;
  for (size_t index = 0; index < 24; ++index) {
    std::string folder = PlaceOf(index);
    const std::vector<MemberSpec> members = MakeMembers(maker);
    originals.push_back(BuildArchive(members));
    Put(folder + ".one", originals.back());
    archives.push_back(folder + ".one");
    folders.push_back(folder);
    extracted.push_back({folder + ".one", ""});
    const std::string archiveName = folder.substr(folder.rfind('/') + 1) + ".one";
    packed.push_back({folder, LeftAsItIs(archiveName)});
  }
  EXPECT_EQ(Run(archives).standardOutput, ExpectedConsole(extracted));

  RunOutcome outcome = Pack(folders, true);

  EXPECT_EQ(outcome.standardOutput, PackerConsole(packed));
  for (size_t index = 0; index < archives.size(); ++index) {
    EXPECT_TRUE(ReadWholeFile(scratch + "/" + archives[index]) == originals[index]) << archives[index];
    EXPECT_FALSE(std::filesystem::exists(scratch + "/" + archives[index] + ".bak")) << archives[index];
  }
}

// The extractor's hidden record in a folder it unpacked is no file of the folder's: --add-new adds nothing,
// and the notice names nothing.
TEST_F(PackTest, TheExtractorsRecordIsNeverAddedNorNamed) {
  Put("f.one", BuildArchive({{"a.txt", "alpha"}}));
  EXPECT_EQ(Run({"f.one"}).standardOutput, ExpectedConsole({{"f.one", ""}}));
  ASSERT_TRUE(std::filesystem::exists(scratch + "/f/" + kExtractorRecordName));
  EXPECT_EQ(Pack({"--add-new", "f"}, true).standardOutput, PackerConsole({{"f", LeftAsItIs("f.one")}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/f/00_OrderList.txt") == "a.txt\r\n");
}

// Members larger than the piece a pack copies in (1 MiB), from the folder and from the earlier archive
// (one in a folder the extractor did not make), come back byte for byte.
TEST_F(PackTest, MembersLargerThanTheCopyPieceComeBackByteForByte) {
  std::string large;
  for (size_t index = 0; index < (2u << 20) + 3; ++index) large += static_cast<char>(index * 7 % 251);
  const std::vector<MemberSpec> members = {{"large.bin", large}, {"sub/taken.bin", large.substr(1) + "!"}};
  Put("f.one", BuildArchive(members));
  ASSERT_EQ(Run({"f.one"}).exitStatus, 0);
  EXPECT_EQ(Pack({"f"}, true).standardOutput,
            PackerConsole({{"f", "Taken from f.one (not in the folder): sub/taken.bin\n    " + LeftAsItIs("f.one")}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/f.one") == BuildArchive(members));
}

TEST_F(PackTest, PackingAnUnpackedFolderOfAnyLayoutUnpacksToTheSameTree) {
  NameMaker maker(4242);
  std::vector<std::string> firstArchives, folders, secondArchives;
  for (size_t index = 0; index < 24; ++index) {
    std::string folder = PlaceOf(index);
    Put(folder + ".one", ScatteredArchive(MakeMembers(maker), maker));
    firstArchives.push_back(folder + ".one");
    folders.push_back(folder);
  }
  Run(firstArchives);
  Pack(folders, true);
  for (const std::string& folder : folders) {
    Put("second/" + folder + ".one", ReadWholeFile(scratch + "/" + folder + ".one"));
    secondArchives.push_back("second/" + folder + ".one");
  }
  Run(secondArchives);
  for (const std::string& folder : folders) {
    Tree_t first = Folder(folder);
    EXPECT_GE(first.size(), 1u) << folder;
    EXPECT_EQ(Folder("second/" + folder), first) << folder;
  }
}

// More members than one piece of the table the packer writes at a time, each with bytes of its own, and
// names of 55 and 56 bytes, whose field has its 0 byte last or none at all.
TEST_F(PackTest, ManyMembersAndFullNameFieldsComeBackByteForByte) {
  std::vector<MemberSpec> members;
  for (int index = 0; index < 2500; ++index) {
    char name[16];
    snprintf(name, sizeof name, "m%04d.bin", index);
    members.push_back({name, std::string(static_cast<size_t>(index % 7), 'x') + name});
  }
  members.push_back({std::string(55, 'f'), "fifty-five"});
  members.push_back({std::string(56, 's'), "fifty-six"});
  members.push_back({std::string(54, 'v') + ".t", "fifty-six with a dot"});
  const std::string original = BuildArchive(members);
  Put("many.one", original);
  Run({"many.one"});
  std::string orderList;
  for (const MemberSpec& member : members) orderList += member.name + "\r\n";
  EXPECT_TRUE(ReadWholeFile(scratch + "/many/00_OrderList.txt") == orderList) << "the names exactly, no 0 byte";

  EXPECT_EQ(Pack({"many"}, true).standardOutput, PackerConsole({{"many", LeftAsItIs("many.one")}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/many.one") == original) << "the same archive, byte for byte";
}

TEST_F(PackTest, ListsAsPeopleEditThemAndEmptyNames) {
  // LF line ends, a byte-order mark, no end on the last line, an empty line, a name listed twice.
  Put("e/00_OrderList.txt",
      "\xEF\xBB\xBF"
      "a.txt\n\nb.bin\r\na.txt");
  Put("e/a.txt", "alpha");
  Put("e/b.bin", std::string("\0\1\2", 3));
  EXPECT_EQ(
      Pack({"e"}, true).standardOutput,
      PackerConsole({{"e", Wrote("e.one", 4) + "\n    Listed twice: a.txt (both entries get this file's bytes)"}}));
  EXPECT_TRUE(
      ReadWholeFile(scratch + "/e.one") ==
      BuildGamesArchive({{"a.txt", "alpha"}, {"", ""}, {"b.bin", std::string("\0\1\2", 3)}, {"a.txt", "alpha"}}));
  EXPECT_EQ(Pack({}, true).standardOutput, PackerConsole({}));
}

// The round trip of an archive as modders meet it: members in folders the extractor makes none for, a name
// it refuses, a name three times, one member edited. The pack takes from the archive it replaces what the
// folder lacks, and each line of the name listed again but the last takes that archive's entry of its
// turn, so the new archive is the old one but for the edit, byte for byte; a line put above them moves
// nothing else.
TEST_F(PackTest, AnArchiveOfAnyNamesPacksBackWhatTheFolderLacksFromTheArchiveItReplaces) {
  const std::vector<MemberSpec> members = {
      {"tex/grass.dds", "grass"}, {"snd/hit 01.wav", "hit"}, {"readme.txt", "read me"}, {"../up.txt", "up"},
      {"a.txt", "first a"},       {"a.txt", "second a"},     {"a.txt", "third a"}};
  Put("stage1.one", BuildArchive(members));
  RunOutcome unpacked = Run({"stage1.one"});
  ASSERT_NE(unpacked.standardOutput.find("Not written: tex/grass.dds (its folder does not exist)"), std::string::npos)
      << unpacked.standardOutput;
  Put("stage1/readme.txt", "edited");
  std::vector<MemberSpec> edited = members;
  edited[2].data = "edited";

  EXPECT_EQ(Pack({"stage1"}, true).standardOutput,
            PackerConsole({{"stage1",
                            "Taken from stage1.one (not in the folder): tex/grass.dds\n"
                            "    Taken from stage1.one (not in the folder): snd/hit 01.wav\n"
                            "    Taken from stage1.one (not in the folder): ../up.txt\n    " +
                                Wrote("stage1.one", 7) +
                                " (5 from the earlier archive)\n    Kept the earlier archive as stage1.one.bak"}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/stage1.one") == BuildArchive(edited));

  Put("stage1/00_OrderList.txt",
      "tex/grass.dds\r\nsnd/hit 01.wav\r\nreadme.txt\r\n../up.txt\r\nnew.txt\r\na.txt\r\n"
      "a.txt\r\na.txt\r\n");
  Put("stage1/new.txt", "new");
  edited.insert(edited.begin() + 4, MemberSpec{"new.txt", "new"});
  EXPECT_EQ(Pack({"stage1"}, true).standardOutput,
            PackerConsole({{"stage1",
                            "Taken from stage1.one (not in the folder): tex/grass.dds\n"
                            "    Taken from stage1.one (not in the folder): snd/hit 01.wav\n"
                            "    Taken from stage1.one (not in the folder): ../up.txt\n    " +
                                Wrote("stage1.one", 8) +
                                " (5 from the earlier archive)\n    Replaced the earlier archive; "
                                "stage1.one.bak still holds the first one"}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/stage1.one") == BuildArchive(edited));
  EXPECT_TRUE(ReadWholeFile(scratch + "/stage1.one.bak") == BuildArchive(members));

  // Edited again after the pack, then unpacked again: the edit stays, and the rest is as it was.
  const Tree_t packed = Folder("stage1");
  Put("stage1/readme.txt", "edited again");
  RunOutcome again = Run({"stage1.one"});
  EXPECT_NE(again.standardOutput.find(
                ConsoleText("\n    Kept the file that stands: readme.txt (it differs from the archive's; "
                            "delete it to unpack it again)\n    To unpack every member anew, move stage1 "
                            "away and unpack again\n")),
            std::string::npos)
      << again.standardOutput;
  Tree_t expected = packed;
  expected["readme.txt"] = File("edited again");
  EXPECT_EQ(Folder("stage1"), expected);
}

// Two spellings of one file (two members the extractor wrote to one file, the later kept) are one name:
// the first line takes the earlier archive's first entry, the last the file, so the round trip keeps both.
TEST_F(PackTest, TwoSpellingsOfOneFilePackBackAsTheArchiveHadThem) {
  std::vector<MemberSpec> members = {{"a.txt", "first a"}, {"./a.txt", "second a"}, {"c.txt", "c"}};
  if (gProgramUnderTest.windows) members.insert(members.end(), {{"b.txt", "first b"}, {"B.TXT", "second b"}});
  Put("f.one", BuildArchive(members));
  ASSERT_EQ(Run({"f.one"}).exitStatus, 0);
  ASSERT_EQ(ReadWholeFile(scratch + "/f/a.txt"), "second a");
  EXPECT_EQ(Pack({"f"}, true).standardOutput, PackerConsole({{"f", LeftAsItIs("f.one")}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/f.one") == BuildArchive(members));
}

// Where the volume keeps names apart by letter case (Linux's own), names that differ in it alone are two
// files both ways: both unpacked, neither told as not kept, and an edit of either packed.
TEST_F(PackTest, NamesOfLetterCaseAloneAreTwoFilesWhereTheVolumeKeepsThemApart) {
  SKIP_ON_WINDOWS("Windows takes names that differ in letter case alone for one file");
  const std::vector<MemberSpec> members = {
      {"a.txt", "lower"}, {"A.TXT", "upper"}, {"\xC3\xA9.txt", "small"}, {"\xC3\x89.TXT", "capital"}};
  Put("f.one", BuildArchive(members));
  EXPECT_EQ(Run({"f.one"}).standardOutput, ExpectedConsole({{"f.one", ""}}));
  EXPECT_EQ(ReadWholeFile(scratch + "/f/a.txt") + ReadWholeFile(scratch + "/f/A.TXT"), "lowerupper");
  Put("f/a.txt", "lower, edited");
  Put("f/\xC3\xA9.txt", "small, edited");
  std::vector<MemberSpec> edited = members;
  edited[0].data = "lower, edited";
  edited[2].data = "small, edited";
  Pack({"f"}, true);
  EXPECT_TRUE(ReadWholeFile(scratch + "/f.one") == BuildArchive(edited)) << "each edit packed, none taken back";
}

struct UnfoundCase {
  const char* what;
  std::string earlier;  // the archive that stands beside the folder ("" for none)
  std::string list;
  const char* line;
};

// A listed file that neither the folder nor the archive it replaces holds is an error that says which
// is missing; an earlier archive that cannot be read gives nothing, and says so under the lines it was to
// give. Nothing is packed, and the earlier archive stays.
TEST_F(PackTest, WhatNeitherTheFolderNorTheEarlierArchiveHoldsIsToldAndNothingPacked) {
  const std::string earlier = BuildArchive({{"a.txt", "alpha"}, {"gone.txt", "gone"}});
  const UnfoundCase cases[] = {
      {"in a folder that does not exist", "", "a.txt\r\ntex/sub/b.dds\r\n",
       "Error: tex/sub/b.dds is in 00_OrderList.txt but not in the folder (its folder tex does not exist)"},
      {"in a folder below one that stands", "", "a.txt\r\nsub/deeper/b.dds\r\n",
       "Error: sub/deeper/b.dds is in 00_OrderList.txt but not in the folder (its folder sub/deeper does not exist)"},
      {"nowhere, its folder standing", earlier, "a.txt\r\nsub/b.dds\r\n",
       "Error: sub/b.dds is in 00_OrderList.txt but not in the folder (nor in f.one)"},
      {"a refused name the earlier archive lacks", earlier, "a.txt\r\n../up.txt\r\n",
       "Error: ../up.txt may not be packed"},
      {"an earlier archive cut short", earlier.substr(0, earlier.size() - 2), "a.txt\r\ngone.txt\r\n",
       "Taken from f.one (not in the folder): gone.txt\n    Error: Could not read f.one (it is damaged), so the files "
       "above could not be taken from it"},
      {"an earlier archive that is none", "not an archive", "a.txt\r\ngone.txt\r\n",
       "Taken from f.one (not in the folder): gone.txt\n    Error: Could not read f.one (it is damaged), so the files "
       "above could not be taken from it"},
  };
  for (const UnfoundCase& unfoundCase : cases) {
    std::filesystem::remove_all(scratch);
    Put("f/00_OrderList.txt", unfoundCase.list);
    Put("f/a.txt", "alpha");
    PutFolder("f/sub");
    if (!unfoundCase.earlier.empty()) Put("f.one", unfoundCase.earlier);
    Tree_t before = Tree();
    EXPECT_EQ(Pack({"f"}, false).standardOutput, PackerConsole({{"f", unfoundCase.line}})) << unfoundCase.what;
    EXPECT_EQ(Tree(), before) << unfoundCase.what;
  }
}

// Ten lines the earlier archive gave are named, then one line counts the rest.
TEST_F(PackTest, TheLinesTakenFromTheEarlierArchiveAreNamedTenAtMost) {
  std::vector<MemberSpec> members;
  std::string lines;
  for (int index = 0; index < 12; ++index) {
    members.push_back({"gone/m" + std::to_string(index + 10), "member"});
    if (index < 10) lines += "Taken from f.one (not in the folder): gone/m" + std::to_string(index + 10) + "\n    ";
  }
  Put("f.one", BuildArchive(members));
  ASSERT_EQ(Run({"f.one"}).exitStatus, 0);
  EXPECT_EQ(Pack({"f"}, true).standardOutput,
            PackerConsole({{"f", lines + "... and 2 more taken from f.one\n    " + LeftAsItIs("f.one")}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/f.one") == BuildArchive(members));
}

}  // namespace

namespace {

// What the extractor cannot write comes back from the archive a pack replaces: a member with an empty name
// and bytes of its own, and one whose path below this folder would pass the path buffer.
TEST_F(PackTest, AMemberOfNoNameAndOneOfTooLongAPathComeBackThroughTheEarlierArchive) {
  const std::string folder = FolderPathOfLength(967);
  const std::vector<MemberSpec> members = {
      {"", "no name, but bytes"}, {"m", "short"}, {std::string(56, 'n'), "too deep to write"}};
  const std::string original = BuildArchive(members);
  Put(folder + ".one", original);
  ASSERT_EQ(Run({folder + ".one"}).exitStatus, 0);
  ASSERT_TRUE(std::filesystem::exists(scratch + "/" + folder + "/m"));
  ASSERT_FALSE(std::filesystem::exists(scratch + "/" + folder + "/" + std::string(56, 'n')));

  Pack({folder}, true);

  EXPECT_TRUE(ReadWholeFile(scratch + "/" + folder + ".one") == original) << "byte for byte";
}

// A damaged earlier archive fails no pack that needs nothing from it: the lines of a name listed twice
// take an earlier entry only where there is one, and the folder's file gives both.
TEST_F(PackTest, ADamagedEarlierArchiveFailsNoPackThatNeedsNothingFromIt) {
  Put("f/00_OrderList.txt", "a.txt\r\na.txt\r\n");
  Put("f/a.txt", "alpha");
  Put("f.one", std::string("one.\x05\0\0\0damaged", 15));
  EXPECT_EQ(Pack({"f"}, true).standardOutput,
            PackerConsole(
                {{"f", Wrote("f.one", 2) + "\n    Kept the earlier archive as f.one.bak\n    Listed twice: a.txt (both "
                                           "entries get this file's bytes)"}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/f.one") == BuildGamesArchive({{"a.txt", "alpha"}, {"a.txt", "alpha"}}));
}

}  // namespace
