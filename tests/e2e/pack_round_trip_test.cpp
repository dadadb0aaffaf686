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
    packed.push_back(
        {folder, Wrote(archiveName, members.size()) + "\n    Kept the earlier archive as " + archiveName + ".bak"});
  }
  EXPECT_EQ(Run(archives).standardOutput, ExpectedConsole(extracted));

  RunOutcome outcome = Pack(folders, true);

  EXPECT_EQ(outcome.standardOutput, PackerConsole(packed));
  for (size_t index = 0; index < archives.size(); ++index) {
    EXPECT_TRUE(ReadWholeFile(scratch + "/" + archives[index]) == originals[index]) << archives[index];
    EXPECT_TRUE(ReadWholeFile(scratch + "/" + archives[index] + ".bak") == originals[index]) << archives[index];
  }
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

  EXPECT_EQ(
      Pack({"many"}, true).standardOutput,
      PackerConsole({{"many", Wrote("many.one", members.size()) + "\n    Kept the earlier archive as many.one.bak"}}));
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
  EXPECT_TRUE(ReadWholeFile(scratch + "/e.one") ==
              BuildArchive({{"a.txt", "alpha"}, {"", ""}, {"b.bin", std::string("\0\1\2", 3)}, {"a.txt", "alpha"}}));
  EXPECT_EQ(Pack({}, true).standardOutput, PackerConsole({}));
}

}  // namespace
