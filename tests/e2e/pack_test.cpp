// The packer against the extractor: the round trip both ways over generated archives, each error with
// everything left as it was, and the rule that keeps the first earlier archive.
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <set>

#include "extractor_fixture.h"

namespace {

// The packer's console for `folders`, each with the line under it ("" for none).
std::string PackerConsole(const std::vector<std::pair<std::string, std::string>>& folders) {
  return ProgramConsole(".one packer", "Drag and drop extracted folders onto this application", folders);
}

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

class PackTest : public ExtractorTest {
 public:
  void SetUp() override {
    ExtractorTest::SetUp();
    if (gProgramUnderTest.packer.empty()) GTEST_SKIP() << "no --packer given";
  }
  // Runs the packer; it must end with status 0 exactly when every folder was packed.
  RunOutcome Pack(const std::vector<std::string>& folders, bool allPacked, RunLimits limits = {0, 0, 0, false}) {
    RunOutcome outcome = RunPacker(folders, scratch, limits);
    EXPECT_EQ(outcome.exitStatus, allPacked ? 0 : 1) << "exit status; standard error:\n" << outcome.standardError;
    if (!gProgramUnderTest.windows) {
      EXPECT_EQ(outcome.standardError, "");
    }
    return outcome;
  }
  // Where the archives of the round trips lie: an ASCII folder, one with characters beyond ASCII, a long one.
  std::string PlaceOf(size_t index) {
    static const std::string kPlaces[] = {
        "plain", "\xE3\x82\xB9\xE3\x83\x86\xE3\x83\xBC\xE3\x82\xB8_\xC3\xA9",
        std::string(120, 'd') + "/" + std::string(120, 'e') + "/" + std::string(60, 'f')};
    char name[16];
    snprintf(name, sizeof name, "/r%02zu", index);
    return kPlaces[index % 3] + name;
  }
};

TEST_F(PackTest, UnpackingThenPackingGivesTheSameArchiveByteForByte) {
  NameMaker maker(20261222);
  std::vector<std::string> archives, folders, originals;
  std::vector<std::pair<std::string, std::string>> extracted, packed;
  for (size_t index = 0; index < 24; ++index) {
    std::string folder = PlaceOf(index);
    originals.push_back(BuildArchive(MakeMembers(maker)));
    Put(folder + ".one", originals.back());
    archives.push_back(folder + ".one");
    folders.push_back(folder);
    extracted.push_back({folder + ".one", ""});
    packed.push_back({folder, "Kept the earlier archive as " + folder.substr(folder.rfind('/') + 1) + ".one.bak"});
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

  EXPECT_EQ(Pack({"many"}, true).standardOutput, PackerConsole({{"many", "Kept the earlier archive as many.one.bak"}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/many.one") == original) << "the same archive, byte for byte";
}

struct DotFormCase {
  const char* workingFolder;  // below the scratch folder
  const char* folder;         // as given
};

// "." and ".." name a folder only by where they stand: the archive goes beside the folder they name.
TEST_F(PackTest, FoldersGivenAsDotFormsArePackedBesideTheFolderTheyName) {
  const DotFormCase cases[] = {{"mod", "."}, {"mod/sub", ".."}, {"", "mod/."}, {"", "mod/sub/.."}, {"mod", "./"}};
  const std::string archive = BuildArchive({{"a.txt", "alpha"}});
  for (const DotFormCase& dotCase : cases) {
    std::filesystem::remove_all(scratch);
    Put("mod/00_OrderList.txt", "a.txt\r\n");
    Put("mod/a.txt", "alpha");
    PutFolder("mod/sub");
    RunOutcome outcome = RunPacker({dotCase.folder}, scratch + "/" + dotCase.workingFolder);
    EXPECT_EQ(outcome.exitStatus, 0) << dotCase.folder;
    EXPECT_EQ(outcome.standardOutput, PackerConsole({{dotCase.folder, ""}})) << dotCase.folder;
    EXPECT_TRUE(ReadWholeFile(scratch + "/mod.one") == archive) << dotCase.folder << " in " << dotCase.workingFolder;
    EXPECT_EQ(Tree().size(), 5u) << "mod, its list, a.txt, sub and mod.one: nothing inside mod";
  }
  RunOutcome root = RunPacker({"."}, "/");
  EXPECT_EQ(root.standardOutput, PackerConsole({{".", "Error: Not a folder"}})) << "the root has no name of its own";
}

struct ShownNameCase {
  std::string listed;
  std::string line;
};

// A name in the packer's line is shown so that a person can read it, whatever bytes the list holds.
TEST_F(PackTest, ANameInALineIsShownSoAPersonCanReadIt) {
  const std::string longName(300, 'n');
  const ShownNameCase cases[] = {
      {"a\x1B[2Jb", "Error: Could not read a\\x1B[2Jb"},  // an escape sequence that would clear the screen
      {"a\rb", "Error: a\\x0Db may not be packed"},       // no member may hold a line end
      {"tab\there\x7F", "Error: Could not read tab\\x09here\\x7F"},
      {"b.txt ", "Error: Could not read b.txt\\x20"},  // a space at the end, which nobody could see
      {"in between.txt", "Error: Could not read in between.txt"},
      {"caf\xC3\xA9.txt", "Error: Could not read caf\xC3\xA9.txt"},  // beyond ASCII, shown as itself
      {longName, "Error: " + longName.substr(0, 200) + "... is longer than 56 bytes"},
      {std::string(199, 'e') + "\xC3\xA9xyz", "Error: " + std::string(199, 'e') + "... is longer than 56 bytes"},
  };
  for (const ShownNameCase& nameCase : cases) {
    // On Windows the name's characters are the code page's: C3 and A9 are two of them in 1252.
    if (gProgramUnderTest.windows && nameCase.listed.find('\xC3') != std::string::npos) continue;
    std::filesystem::remove_all(scratch);
    Put("f/00_OrderList.txt", nameCase.listed + "\r\n");
    EXPECT_EQ(Pack({"f"}, false).standardOutput, PackerConsole({{"f", nameCase.line}})) << nameCase.line;
  }
}

// A file added to the folder but not to its list is the usual slip: the pack says so, and packs as before.
TEST_F(PackTest, FilesTheListDoesNotNameAreNamedAfterThePack) {
  Put("f/00_OrderList.txt", "./a.txt\r\nsub/b.bin\r\n");  // "./a.txt" reads a.txt: it counts as listed
  Put("f/a.txt", "alpha");
  Put("f/sub/b.bin", "beta");
  Put("f/.hidden", "hidden");
  Put("f/.git/config", "in a hidden folder");
  for (int index = 0; index < 12; ++index) Put("f/new/t" + std::to_string(index) + ".dds", "texture");
  Put("f/Zeta.txt", "added");
  if (!gProgramUnderTest.windows) {  // Wine shows a Linux link to a file as that file
    // Links are never followed: not to a listed file, not to a file elsewhere, not into a folder elsewhere.
    Put("elsewhere.txt", "not below the folder");
    Put("elsewhere/inside.txt", "not below the folder");
    ASSERT_EQ(symlink((scratch + "/f/a.txt").c_str(), (scratch + "/f/linked.txt").c_str()), 0);
    ASSERT_EQ(symlink((scratch + "/elsewhere.txt").c_str(), (scratch + "/f/away.txt").c_str()), 0);
    ASSERT_EQ(symlink((scratch + "/elsewhere").c_str(), (scratch + "/f/away").c_str()), 0);
  }
  std::string lines;
  const char* const shown[] = {"Zeta.txt",   "new/t0.dds", "new/t1.dds", "new/t10.dds", "new/t11.dds",
                               "new/t2.dds", "new/t3.dds", "new/t4.dds", "new/t5.dds",  "new/t6.dds"};
  for (const char* name : shown)
    lines += std::string(lines.empty() ? "" : "\n    ") + "Not in 00_OrderList.txt, so not packed: " + name;
  lines += "\n    ... and 3 more not in 00_OrderList.txt";

  RunOutcome outcome = Pack({"f"}, true);

  EXPECT_EQ(outcome.standardOutput, PackerConsole({{"f", lines}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/f.one") == BuildArchive({{"./a.txt", "alpha"}, {"sub/b.bin", "beta"}}));
}

struct NoticeCapCase {
  int unlisted;
  const char* lastLine;  // "" where all of them are named
};

// Ten files are named; from the eleventh on, one line counts the rest.
TEST_F(PackTest, TheNoticeNamesTenFilesAndCountsTheRest) {
  const NoticeCapCase cases[] = {{10, ""}, {11, "... and 1 more not in 00_OrderList.txt"}};
  for (const NoticeCapCase& capCase : cases) {
    std::filesystem::remove_all(scratch);
    Put("f/00_OrderList.txt", "a.txt\r\n");
    Put("f/a.txt", "alpha");
    std::string lines;
    for (int index = 0; index < capCase.unlisted; ++index) {
      char name[16];
      snprintf(name, sizeof name, "n%02d.txt", index);
      Put(std::string("f/") + name, "new");
      if (index < 10)
        lines += std::string(lines.empty() ? "" : "\n    ") + "Not in 00_OrderList.txt, so not packed: " + name;
    }
    if (*capCase.lastLine != 0) lines += std::string("\n    ") + capCase.lastLine;
    EXPECT_EQ(Pack({"f"}, true).standardOutput, PackerConsole({{"f", lines}})) << capCase.unlisted << " unlisted";
  }
}

// A file's name in the notice is shown as its characters, and a long one is cut at a character's end.
TEST_F(PackTest, TheNoticeShowsAFilesNameAsItsCharacters) {
  const ShownNameCase cases[] = {
      {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
      {"\xE3\x83\x86\xE3\x82\xAF\xE3\x82\xB9\xE3\x83\x81\xE3\x83\xA3.dds",
       "\xE3\x83\x86\xE3\x82\xAF\xE3\x82\xB9\xE3\x83\x81\xE3\x83\xA3.dds"},  // テクスチャ.dds
      {std::string(199, 'e') + "\xC3\xA9xyz.txt", std::string(199, 'e') + "..."},
  };
  for (const ShownNameCase& nameCase : cases) {
    std::filesystem::remove_all(scratch);
    Put("f/00_OrderList.txt", "a.txt\r\n");
    Put("f/a.txt", "alpha");
    Put("f/" + nameCase.listed, "new");
    EXPECT_EQ(Pack({"f"}, true).standardOutput,
              PackerConsole({{"f", "Not in 00_OrderList.txt, so not packed: " + nameCase.line}}))
        << nameCase.line;
  }
}

TEST_F(PackTest, AFailedFolderThenAGoodOneEndsWithStatusOne) {
  Put("s/00_OrderList.txt", "a.txt\r\n");
  Put("s/a.txt", "alpha");
  RunOutcome outcome = Pack({"missing", "s"}, false);
  EXPECT_EQ(outcome.standardOutput, PackerConsole({{"missing", "Error: Not a folder"}, {"s", ""}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/s.one") == BuildArchive({{"a.txt", "alpha"}})) << "the good one is packed";
}

TEST_F(PackTest, RunningOutOfMemoryShowsTheBoxAndPacksNothing) {
  SKIP_ON_WINDOWS("an address-space limit is a POSIX matter");
  if (gProgramUnderTest.instrumented) GTEST_SKIP() << "sanitizers and valgrind need more address space than the cap";
  Put("big/00_OrderList.txt", "");
  ASSERT_EQ(truncate((scratch + "/big/00_OrderList.txt").c_str(), int64_t{1} << 30), 0);  // sparse
  Put("s/00_OrderList.txt", "a.txt\r\n");
  Put("s/a.txt", "alpha");
  // Standard error in the same file shows where the box comes: after the line of the folder it is for.
  RunOutcome outcome = RunPacker({"big", "s"}, scratch, {uint64_t{512} << 20, 0, 0, true});
  EXPECT_EQ(outcome.exitStatus, 1);
  std::string console = PackerConsole({{"big", ""}, {"s", ""}});
  console.insert(console.find("\n -> s\n"), "Error: Could not reallocate memory\n");
  EXPECT_EQ(outcome.standardOutput, console);
  EXPECT_FALSE(std::filesystem::exists(scratch + "/big.one"));
  EXPECT_TRUE(ReadWholeFile(scratch + "/s.one") == BuildArchive({{"a.txt", "alpha"}})) << "the next folder is packed";
}

struct FailedWriteRow {
  const char* what;
  RunLimits limits;
};

void PrintTo(const FailedWriteRow& row, std::ostream* stream) { *stream << row.what; }

// A write that fails part way through the new archive, with an earlier archive and its .bak standing.
class PackWriteFailureTest : public PackTest, public ::testing::WithParamInterface<FailedWriteRow> {};

TEST_P(PackWriteFailureTest, LeavesTheEarlierArchiveAndItsBakAsTheyWere) {
  const FailedWriteRow& row = GetParam();
  if (!row.limits.failingCalls.empty() && !FailingCallsAvailable()) GTEST_SKIP() << kNoFailingCalls;
  if (row.limits.diskRoom != 0) {
    SKIP_ON_WINDOWS("Wine's server opens the files outside the run's mount namespace");
    if (!FullDiskAvailable()) GTEST_SKIP() << "this system lets no tmpfs be mounted inside unshare -m";
  }
  Put("f/00_OrderList.txt", "a.bin\r\nb.bin\r\n");
  Put("f/a.bin", std::string(20000, 'a'));
  Put("f/b.bin", std::string(40000, 'b'));
  Put("f.one", BuildArchive({{"a.bin", "earlier"}}));
  Put("f.one.bak", BuildArchive({{"a.bin", "first"}}));
  Tree_t before = Tree();

  RunOutcome outcome = Pack({"f"}, false, row.limits);

  EXPECT_EQ(outcome.standardOutput, PackerConsole({{"f", "Error: Could not write the archive"}}));
  EXPECT_EQ(Tree(), before) << "the earlier archive and its .bak as they were, no temporary file";
}

INSTANTIATE_TEST_SUITE_P(Rows, PackWriteFailureTest,
                         ::testing::Values(FailedWriteRow{"FileSizeLimit", {0, 30000, 0, false}},
                                           FailedWriteRow{"FullDisk", {0, 0, 0, false, 16384}},
                                           // Written under a name of its own, as where O_TMPFILE is refused.
                                           FailedWriteRow{"FileSizeLimitWithoutNamelessFiles",
                                                          {0, 30000, 0, false, 0, {"ONE_FAIL_TMPFILE=1"}}},
                                           FailedWriteRow{"DiskDoesNotConfirmTheArchive",
                                                          {0, 0, 0, false, 0, {"ONE_FAIL_FSYNC_FILE=EIO"}}}),
                         [](const ::testing::TestParamInfo<FailedWriteRow>& rowInfo) { return rowInfo.param.what; });

TEST_F(PackTest, TheFirstEarlierArchiveIsKeptThroughAnyNumberOfPacks) {
  Put("s/00_OrderList.txt", "a.txt\r\n");
  Put("s/a.txt", "first");
  EXPECT_EQ(Pack({"s"}, true).standardOutput, PackerConsole({{"s", ""}}));
  const std::string first = BuildArchive({{"a.txt", "first"}});
  EXPECT_TRUE(ReadWholeFile(scratch + "/s.one") == first);
  EXPECT_FALSE(std::filesystem::exists(scratch + "/s.one.bak"));

  Put("s/a.txt", "second");
  EXPECT_EQ(Pack({"s"}, true).standardOutput, PackerConsole({{"s", "Kept the earlier archive as s.one.bak"}}));
  Put("s/a.txt", "third");
  EXPECT_EQ(Pack({"s/"}, true).standardOutput,
            PackerConsole({{"s/", "Replaced the earlier archive; s.one.bak still holds the first one"}}));

  EXPECT_TRUE(ReadWholeFile(scratch + "/s.one") == BuildArchive({{"a.txt", "third"}}));
  EXPECT_TRUE(ReadWholeFile(scratch + "/s.one.bak") == first) << "the original survives";
  EXPECT_EQ(Tree().size(), 5u) << "the folder, its two files, the archive and its .bak: nothing else";
}

// Where the file system makes no file without a name (exFAT, vfat, FUSE), every file is written under a
// name of its own instead, and none is left behind.
TEST_F(PackTest, WithoutNamelessFilesPacksAndRerunsWorkAndLeaveNoTemporaryFile) {
  if (!FailingCallsAvailable()) GTEST_SKIP() << kNoFailingCalls;
  const RunLimits refused = {0, 0, 0, false, 0, {"ONE_FAIL_TMPFILE=1"}};
  Put("s/00_OrderList.txt", "a.txt\r\n");
  Put("s/a.txt", "first");
  EXPECT_EQ(RunPacker({"s"}, scratch, refused).standardOutput, PackerConsole({{"s", ""}}));
  Put("s/a.txt", "second");
  EXPECT_EQ(RunPacker({"s"}, scratch, refused).standardOutput,
            PackerConsole({{"s", "Kept the earlier archive as s.one.bak"}}));
  Put("s/a.txt", "edited since");
  EXPECT_EQ(Run({"s.one"}, refused).standardOutput, ExpectedConsole({{"s.one", ""}}));
  EXPECT_EQ(Tree(), (Tree_t{{"s", "folder"},
                            {"s/00_OrderList.txt", File("a.txt\r\n")},
                            {"s/a.txt", File("second")},
                            {"s.one", File(BuildArchive({{"a.txt", "second"}}))},
                            {"s.one.bak", File(BuildArchive({{"a.txt", "first"}}))}}));
}

struct FolderFlushCase {
  const char* error;
  bool reported;  // EINVAL: the file system cannot flush a folder, which is no failure
};

// Once the archive has its name, its folder is flushed; a disk that does not confirm it is not success.
TEST_F(PackTest, AFolderFlushThatFailsIsReported) {
  if (!FailingCallsAvailable()) GTEST_SKIP() << kNoFailingCalls;
  const FolderFlushCase cases[] = {{"EIO", true}, {"EINVAL", false}};
  for (const FolderFlushCase& flushCase : cases) {
    std::filesystem::remove_all(scratch);
    Put("s/00_OrderList.txt", "a.txt\r\n");
    Put("s/a.txt", "alpha");
    RunOutcome outcome =
        RunPacker({"s"}, scratch, {0, 0, 0, false, 0, {std::string("ONE_FAIL_FSYNC_FOLDER=") + flushCase.error}});
    EXPECT_EQ(outcome.exitStatus, flushCase.reported ? 1 : 0) << flushCase.error;
    EXPECT_EQ(outcome.standardOutput.find("\n -> s\n    Error: ") != std::string::npos, flushCase.reported)
        << flushCase.error << ":\n"
        << outcome.standardOutput;
    if (!flushCase.reported) {
      EXPECT_EQ(outcome.standardOutput, PackerConsole({{"s", ""}}));
    }
  }
}

TEST_F(PackTest, ListsAsPeopleEditThemAndEmptyNames) {
  // LF line ends, a byte-order mark, no end on the last line, an empty line, a name listed twice.
  Put("e/00_OrderList.txt",
      "\xEF\xBB\xBF"
      "a.txt\n\nb.bin\r\na.txt");
  Put("e/a.txt", "alpha");
  Put("e/b.bin", std::string("\0\1\2", 3));
  Pack({"e"}, true);
  EXPECT_TRUE(ReadWholeFile(scratch + "/e.one") ==
              BuildArchive({{"a.txt", "alpha"}, {"", ""}, {"b.bin", std::string("\0\1\2", 3)}, {"a.txt", "alpha"}}));
  EXPECT_EQ(Pack({}, true).standardOutput, PackerConsole({}));
}

struct PackErrorRow {
  const char* name;
  const char* posixOnly;          // why Wine cannot make or show what the row needs; null where it can
  void (*plant)(PackTest& test);  // the folder "f" (or what stands there) and an archive f.one, if any
  std::string folder;
  std::string errorLine;
};

void PrintTo(const PackErrorRow& row, std::ostream* stream) { *stream << row.name; }

const std::string kDeepFolder = std::string(200, 'd') + "/" + std::string(200, 'd') + "/" + std::string(200, 'd') +
                                "/" + std::string(200, 'd') + "/" +
                                std::string(206, 'f');  // 1010 bytes: room for ".one", not for "/00_OrderList.txt"

// The folder f with its list and a.txt, beside an earlier archive f.one.
void Listing(PackTest& test, const std::string& list) {
  test.Put("f/00_OrderList.txt", list);
  test.Put("f/a.txt", "alpha");
  test.Put("f.one", BuildArchive({{"old", "archive"}}));
}

std::vector<PackErrorRow> PackErrorRows() {
  return {
      {"FileNotAFolder",  // a file, not a folder
       nullptr, [](PackTest& test) { test.Put("f", "plain file"); }, "f", "Error: Not a folder"},
      {"NothingThere",  // nothing there
       nullptr, [](PackTest&) {}, "missing", "Error: Not a folder"},
      {"NoOrderList",  // no order list
       nullptr, [](PackTest& test) { test.Put("f/a.txt", "alpha"); }, "f", "Error: No 00_OrderList.txt in this folder"},
      {"Utf16List",  // a UTF-16 list
       nullptr,
       [](PackTest& test) {
         Listing(test, std::string("\xFF\xFE"
                                   "a\0.\0t\0x\0t\0",
                                   12));
       },
       "f", "Error: 00_OrderList.txt is not a plain text list"},
      {"ZeroByteInTheList",  // a 0 byte in the list
       nullptr, [](PackTest& test) { Listing(test, std::string("a.txt\r\nb\0c\r\n", 12)); }, "f",
       "Error: 00_OrderList.txt is not a plain text list"},
      {"ListedFileMissing",  // a listed file missing
       nullptr, [](PackTest& test) { Listing(test, "a.txt\r\nmissing.bin\r\n"); }, "f",
       "Error: Could not read missing.bin"},
      {"FolderAtAListedName",  // a folder at a listed name
       nullptr,
       [](PackTest& test) {
         Listing(test, "a.txt\r\nsub\r\n");
         test.PutFolder("f/sub");
       },
       "f", "Error: Could not read sub"},
      {"FifoAtAListedName",  // a FIFO at a listed name
       "a FIFO is made with POSIX calls here",
       [](PackTest& test) {
         Listing(test, "a.txt\r\npipe\r\n");
         ASSERT_EQ(mkfifo((test.scratch + "/f/pipe").c_str(), 0600), 0);
       },
       "f", "Error: Could not read pipe"},
      {"NameThatLeavesTheFolder",  // a name that leaves the folder
       nullptr,
       [](PackTest& test) {
         Listing(test, "a.txt\r\n../secret.txt\r\n");
         test.Put("secret.txt", "private");
       },
       "f", "Error: ../secret.txt may not be packed"},
      {"AbsoluteName",  // an absolute name
       nullptr, [](PackTest& test) { Listing(test, "/etc/passwd\r\n"); }, "f", "Error: /etc/passwd may not be packed"},
      {"TheOrderListItself",  // the order list itself
       nullptr, [](PackTest& test) { Listing(test, "a.txt\r\n00_orderlist.txt\r\n"); }, "f",
       "Error: 00_orderlist.txt may not be packed"},
      {"LinkToAFileOutside",  // a link to a file outside
       "Wine shows a Linux link to a file as that file",
       [](PackTest& test) {
         Listing(test, "a.txt\r\nlinked\r\n");
         test.Put("secret.txt", "private");
         ASSERT_EQ(symlink((test.scratch + "/secret.txt").c_str(), (test.scratch + "/f/linked").c_str()), 0);
       },
       "f", "Error: linked may not be packed"},
      {"LinkToAFolderOutsideOnTheWay",  // a link to a folder outside on the way
       nullptr,
       [](PackTest& test) {
         Listing(test, "a.txt\r\nout/secret.txt\r\n");
         test.Put("elsewhere/secret.txt", "private");
         ASSERT_EQ(symlink((test.scratch + "/elsewhere").c_str(), (test.scratch + "/f/out").c_str()), 0);
       },
       "f", "Error: out/secret.txt may not be packed"},
      {"NameOf57Bytes",  // a name of 57 bytes
       nullptr, [](PackTest& test) { Listing(test, std::string(57, 'n') + "\r\n"); }, "f",
       "Error: " + std::string(57, 'n') + " is longer than 56 bytes"},
      {"TooBigForTheExtractor",  // too big for the extractor
       "the sparse 2 GiB file is made with POSIX calls here",
       [](PackTest& test) {
         Listing(test, "a.txt\r\nhuge.bin\r\n");
         ASSERT_EQ(truncate((test.scratch + "/f/a.txt").c_str(), 0), 0);
         test.Put("f/huge.bin", "");
         ASSERT_EQ(truncate((test.scratch + "/f/huge.bin").c_str(), int64_t{1} << 31), 0);  // sparse
       },
       "f", "Error: The archive would be too big for the extractor"},
      {"FolderPathTooLongForTheListsName",  // a folder path too long for its order list's name
       nullptr,
       [](PackTest& test) {
         test.Put(kDeepFolder + "/00_OrderList.txt", "a.txt\r\n");
         test.Put(kDeepFolder + "/a.txt", "alpha");
       },
       kDeepFolder, "Error: Path is too long"},
      {"EmptyFolderAtTheBakName",  // no copy of the earlier archive could be kept
       nullptr,
       [](PackTest& test) {
         Listing(test, "a.txt\r\n");
         test.PutFolder("f.one.bak");
       },
       "f", "Error: Could not write the archive"},
      {"DanglingLinkAtTheBakName",  // no copy of the earlier archive could be kept
       "Wine shows a Linux link to a file as that file",
       [](PackTest& test) {
         Listing(test, "a.txt\r\n");
         ASSERT_EQ(symlink((test.scratch + "/nowhere").c_str(), (test.scratch + "/f.one.bak").c_str()), 0);
       },
       "f", "Error: Could not write the archive"},
      {"LinkToAFileAtTheBakName",  // a link at the .bak name, to a file that is no copy of the earlier archive
       "Wine shows a Linux link to a file as that file",
       [](PackTest& test) {
         Listing(test, "a.txt\r\n");
         test.Put("elsewhere.one", BuildArchive({{"other", "archive"}}));
         ASSERT_EQ(symlink((test.scratch + "/elsewhere.one").c_str(), (test.scratch + "/f.one.bak").c_str()), 0);
       },
       "f", "Error: Could not write the archive"},
      {"FolderWhereTheArchiveGoes",  // a folder where the archive goes
       nullptr,
       [](PackTest& test) {
         test.Put("f/00_OrderList.txt", "a.txt\r\n");
         test.Put("f/a.txt", "alpha");
         test.PutFolder("f.one");
       },
       "f", "Error: Could not write the archive"},
  };
}

class PackErrorTest : public PackTest, public ::testing::WithParamInterface<PackErrorRow> {};

TEST_P(PackErrorTest, LeavesTheFolderAndAnyOldArchiveAsTheyWere) {
  const PackErrorRow& row = GetParam();
  if (gProgramUnderTest.windows && row.posixOnly != nullptr) GTEST_SKIP() << row.posixOnly;
  row.plant(*this);
  if (HasFatalFailure()) return;
  Tree_t before = Tree();
  RunOutcome outcome = Pack({row.folder}, false);
  EXPECT_EQ(outcome.standardOutput, PackerConsole({{row.folder, row.errorLine}}));
  EXPECT_EQ(Tree(), before) << "the folder and any old archive unchanged, nothing beside them";
}

INSTANTIATE_TEST_SUITE_P(Rows, PackErrorTest, ::testing::ValuesIn(PackErrorRows()),
                         [](const ::testing::TestParamInfo<PackErrorRow>& rowInfo) {
                           return std::string(rowInfo.param.name);
                         });

TEST_F(PackTest, DeviceNamesMayNotBePackedWhereWindowsRulesApply) {
  SKIP_OFF_WINDOWS("CON is a plain name on POSIX");
  Put("f/00_OrderList.txt", "CON\r\n");
  Tree_t before = Tree();
  EXPECT_EQ(Pack({"f"}, false).standardOutput, PackerConsole({{"f", "Error: CON may not be packed"}}));
  EXPECT_EQ(Tree(), before);
}

}  // namespace
