// Where the packer puts the members: as the archive it replaces has them, whatever rule laid that one out,
// so that an untouched folder packs back byte for byte; as the games lay theirs out where no rule fits or
// no archive stands.
#include <chrono>
#include <filesystem>

#include "pack_fixture.h"

namespace {

// The games' own members (two padding members of one name), an empty one, sizes that are multiples of 32
// and one that is not a multiple of 64.
std::vector<MemberSpec> GameMembers() {
  return {{"a.bin", std::string(37, 'a')}, {"space.bin", "space   "},
          {"b.bin", std::string(64, 'b')}, {"empty.bin", ""},
          {"space.bin", "space   "},       {"c.bin", std::string(40, 'c')},
          {"d.bin", std::string(32, 'd')}};
}

// Unpacked and packed untouched: the same archive byte for byte, left as it stands. With a member grown by 5 bytes and
// one cut to nothing: each later member where the rule puts it, and the edits unpacked back.
TEST_F(PackTest, AnUntouchedFolderPacksBackToItsArchiveOfAnyLayoutAndAnEditedOneKeepsTheRule) {
  std::vector<std::string> archives, folders;
  std::vector<std::pair<std::string, std::string>> packed;
  for (const NamedPlacement& row : kKnownPlacements) {
    Put(std::string(row.name) + ".one", BuildPlacedArchive(GameMembers(), row.placement));
    archives.push_back(std::string(row.name) + ".one");
    folders.push_back(row.name);
    packed.push_back({row.name, LeftAsItIs(archives.back())});
  }
  ASSERT_EQ(Run(archives).exitStatus, 0);
  const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  for (const std::string& archive : archives) std::filesystem::last_write_time(scratch + "/" + archive, longAgo);

  EXPECT_EQ(Pack(folders, true).standardOutput, PackerConsole(packed));
  for (const NamedPlacement& row : kKnownPlacements) {
    const std::string archive = scratch + "/" + row.name + ".one";
    EXPECT_TRUE(ReadWholeFile(archive) == BuildPlacedArchive(GameMembers(), row.placement))
        << row.name << ": byte for byte";
    EXPECT_TRUE(std::filesystem::last_write_time(archive) == longAgo) << row.name << ": not written again";
    EXPECT_FALSE(std::filesystem::exists(archive + ".bak")) << row.name;
  }

  std::vector<MemberSpec> edited = GameMembers();
  edited[0].data += "grown";
  edited[5].data.clear();
  std::vector<std::string> second;
  for (const NamedPlacement& row : kKnownPlacements) {
    Put(std::string(row.name) + "/a.bin", edited[0].data);
    Put(std::string(row.name) + "/c.bin", "");
  }
  Pack(folders, true);
  for (const NamedPlacement& row : kKnownPlacements) {
    const std::string archive = ReadWholeFile(scratch + "/" + row.name + ".one");
    EXPECT_TRUE(archive == BuildPlacedArchive(edited, row.placement)) << row.name << ": laid out by its rule";
    Put(std::string("second/") + row.name + ".one", archive);
    second.push_back(std::string("second/") + row.name + ".one");
  }
  Run(second);
  for (const NamedPlacement& row : kKnownPlacements) {
    Tree_t unpacked = Folder(std::string("second/") + row.name);
    EXPECT_EQ(unpacked["a.bin"], File(edited[0].data)) << row.name;
    EXPECT_EQ(unpacked["c.bin"], File("")) << row.name;
    EXPECT_EQ(unpacked["d.bin"], File(edited[6].data)) << row.name;
  }
}

// An earlier archive that no rule lays out (members out of table order, overlapping, with irregular
// gaps): the new one is laid out as the games' are, and what the folder lacks still comes from it.
TEST_F(PackTest, AnEarlierArchiveOfNoRuleGivesTheGamesLayoutAndStillWhatTheFolderLacks) {
  const uint32_t tableEnd = 8 + 3 * 64;
  const std::string data = "charlie..bravo!alpha" + std::string(40, '\0');
  const struct {
    const char* what;
    std::vector<RawEntry> entries;
  } cases[] = {
      {"out of order", {{"a.bin", tableEnd + 15, 5}, {"b.bin", tableEnd + 9, 6}, {"c.bin", tableEnd, 7}}},
      {"overlapping", {{"a.bin", tableEnd, 7}, {"b.bin", tableEnd + 4, 6}, {"c.bin", tableEnd + 10, 7}}},
      {"irregular gaps", {{"a.bin", tableEnd + 3, 5}, {"b.bin", tableEnd + 9, 6}, {"c.bin", tableEnd + 40, 7}}},
  };
  for (const auto& irregular : cases) {
    std::filesystem::remove_all(scratch);
    const std::string archive = BuildRawArchive(3, irregular.entries, data);
    Put("f.one", archive);
    ASSERT_EQ(Run({"f.one"}).exitStatus, 0) << irregular.what;
    std::filesystem::remove(scratch + "/f/b.bin");
    Put("f/a.bin", "alpha");
    Put("f/c.bin", "charlie");
    EXPECT_EQ(Pack({"f"}, true).standardOutput,
              PackerConsole({{"f", "Taken from f.one (not in the folder): b.bin\n    " + Wrote("f.one", 3) +
                                       " (1 from the earlier archive)\n    Kept the earlier archive as f.one.bak"}}))
        << irregular.what;
    const std::string taken = archive.substr(irregular.entries[1].dataOffset, 6);
    EXPECT_TRUE(ReadWholeFile(scratch + "/f.one") ==
                BuildGamesArchive({{"a.bin", "alpha"}, {"b.bin", taken}, {"c.bin", "charlie"}}))
        << irregular.what;
  }
}

// Names added by --add-new make the table longer: the first member moves with its end, by the rule, learned
// from an archive the pack needs nothing else from (no name in it twice, every file in the folder).
TEST_F(PackTest, AddedNamesMoveTheFirstMemberWithTheTableByTheRule) {
  const NamedPlacement rows[] = {kKnownPlacements[0], kKnownPlacements[3]};  // the games', and 32 then 64
  for (const NamedPlacement& row : rows) {
    std::filesystem::remove_all(scratch);
    std::vector<MemberSpec> members = GameMembers();
    members.resize(4);
    Put("f.one", BuildPlacedArchive(members, row.placement));
    ASSERT_EQ(Run({"f.one"}).exitStatus, 0) << row.name;
    for (const char* added : {"x1.bin", "x2.bin", "x3.bin"}) {
      Put(std::string("f/") + added, std::string(added) + " added");
      members.push_back({added, std::string(added) + " added"});
    }
    EXPECT_EQ(Pack({"--add-new", "f"}, true).exitStatus, 0) << row.name;
    EXPECT_TRUE(ReadWholeFile(scratch + "/f.one") == BuildPlacedArchive(members, row.placement)) << row.name;
  }
}

}  // namespace
