// Each error of the packer, with the folder and any earlier archive left as they were.
#include <sys/stat.h>
#include <unistd.h>

#include "pack_fixture.h"

namespace {

struct PackErrorRow {
  const char* name;
  const char* posixOnly;          // why Wine cannot make or show what the row needs; null where it can
  void (*plant)(PackTest& test);  // the folder "f" (or what stands there) and an archive f.one, if any
  std::string folder;
  std::string errorLine;
};

void PrintTo(const PackErrorRow& row, std::ostream* stream) { *stream << row.name; }

// 1010 bytes: room for ".one", not for "/00_OrderList.txt".
const std::string kFolderWithRoomForTheArchiveOnly = FolderPathOfLength(1010);

// The folder f with its list and a.txt, beside an earlier archive f.one.
void Listing(PackTest& test, const std::string& list) {
  test.Put("f/00_OrderList.txt", list);
  test.Put("f/a.txt", "alpha");
  test.Put("f.one", BuildArchive({{"old", "archive"}}));
}

std::vector<PackErrorRow> PackErrorRows() {
  return {
      {"FileNotAFolder", nullptr, [](PackTest& test) { test.Put("f", "plain file"); }, "f", "Error: Not a folder"},
      {"NothingThere", nullptr, [](PackTest&) {}, "missing", "Error: Not a folder"},
      {"NoOrderList", nullptr, [](PackTest& test) { test.Put("f/a.txt", "alpha"); }, "f",
       "Error: No 00_OrderList.txt in this folder (PACKER --add-new f makes one)"},
      {"Utf16List", nullptr,
       [](PackTest& test) {
         Listing(test, std::string("\xFF\xFE"
                                   "a\0.\0t\0x\0t\0",
                                   12));
       },
       "f", "Error: 00_OrderList.txt is not a plain text list"},
      {"ZeroByteInTheList", nullptr, [](PackTest& test) { Listing(test, std::string("a.txt\r\nb\0c\r\n", 12)); }, "f",
       "Error: 00_OrderList.txt is not a plain text list"},
      {"ListedFileMissing", nullptr, [](PackTest& test) { Listing(test, "a.txt\r\nmissing.bin\r\n"); }, "f",
       "Error: missing.bin is in 00_OrderList.txt but not in the folder (nor in f.one)"},
      {"FolderAtAListedName", nullptr,
       [](PackTest& test) {
         Listing(test, "a.txt\r\nsub\r\n");
         test.PutFolder("f/sub");
       },
       "f", "Error: Could not read sub (a folder stands at its name)"},
      {"FifoAtAListedName", "a FIFO is made with POSIX calls here",
       [](PackTest& test) {
         Listing(test, "a.txt\r\npipe\r\n");
         test.PutFifo("f/pipe");
       },
       "f", "Error: Could not read pipe (could not be read)"},
      {"NameThatLeavesTheFolder", nullptr,
       [](PackTest& test) {
         Listing(test, "a.txt\r\n../secret.txt\r\n");
         test.Put("secret.txt", "private");
       },
       "f", "Error: ../secret.txt may not be packed"},
      {"AbsoluteName", nullptr, [](PackTest& test) { Listing(test, "/etc/passwd\r\n"); }, "f",
       "Error: /etc/passwd may not be packed"},
      {"TheOrderListItself", nullptr, [](PackTest& test) { Listing(test, "a.txt\r\n00_orderlist.txt\r\n"); }, "f",
       "Error: 00_orderlist.txt may not be packed"},
      {"TheExtractorsRecord", nullptr,
       [](PackTest& test) {
         Listing(test, "a.txt\r\n.one_extract-record\r\n");
         test.Put("f/.one_extract-record", "the extractor's own");
       },
       "f", "Error: .one_extract-record may not be packed"},
      {"LinkToAFileOutside", "Wine shows a Linux link to a file as that file",
       [](PackTest& test) {
         Listing(test, "a.txt\r\nlinked\r\n");
         test.Put("secret.txt", "private");
         test.PutSymbolicLink("secret.txt", "f/linked");
       },
       "f", "Error: Could not read linked (a link stands in the way)"},
      {"LinkToAFolderOutsideOnTheWay", nullptr,
       [](PackTest& test) {
         Listing(test, "a.txt\r\nout/secret.txt\r\n");
         test.Put("elsewhere/secret.txt", "private");
         test.PutSymbolicLink("elsewhere", "f/out");
       },
       "f", "Error: Could not read out/secret.txt (a link stands in the way)"},
      {"NameOf57Bytes", nullptr, [](PackTest& test) { Listing(test, std::string(57, 'n') + "\r\n"); }, "f",
       "Error: " + std::string(57, 'n') + " is longer than 56 bytes"},
      {"TooBigForTheExtractor", "the sparse 2 GiB file is made with POSIX calls here",
       [](PackTest& test) {
         Listing(test, "a.txt\r\nhuge.bin\r\n");
         ASSERT_EQ(truncate((test.scratch + "/f/a.txt").c_str(), 0), 0);
         test.Put("f/huge.bin", "");
         ASSERT_EQ(truncate((test.scratch + "/f/huge.bin").c_str(), int64_t{1} << 31), 0);  // sparse
       },
       "f", "Error: The archive would be too big for the extractor"},
      {"FolderPathTooLongForTheListsName", nullptr,
       [](PackTest& test) {
         test.Put(kFolderWithRoomForTheArchiveOnly + "/00_OrderList.txt", "a.txt\r\n");
         test.Put(kFolderWithRoomForTheArchiveOnly + "/a.txt", "alpha");
       },
       kFolderWithRoomForTheArchiveOnly, "Error: Path is too long"},
      {"EmptyFolderAtTheBakName",  // no copy of the earlier archive could be kept
       nullptr,
       [](PackTest& test) {
         Listing(test, "a.txt\r\n");
         test.PutFolder("f.one.bak");
       },
       "f", "Error: Could not write the archive (a folder stands at f.one.bak)"},
      {"DanglingLinkAtTheBakName",  // no copy of the earlier archive could be kept
       "Wine shows a Linux link to a file as that file",
       [](PackTest& test) {
         Listing(test, "a.txt\r\n");
         test.PutSymbolicLink("nowhere", "f.one.bak");
       },
       "f", "Error: Could not write the archive (a link stands at f.one.bak)"},
      {"LinkToAFileAtTheBakName",  // a link at the .bak name, to a file that is no copy of the earlier archive
       "Wine shows a Linux link to a file as that file",
       [](PackTest& test) {
         Listing(test, "a.txt\r\n");
         test.Put("elsewhere.one", BuildArchive({{"other", "archive"}}));
         test.PutSymbolicLink("elsewhere.one", "f.one.bak");
       },
       "f", "Error: Could not write the archive (a link stands at f.one.bak)"},
      {"FolderWhereTheArchiveGoes", nullptr,
       [](PackTest& test) {
         test.Put("f/00_OrderList.txt", "a.txt\r\n");
         test.Put("f/a.txt", "alpha");
         test.PutFolder("f.one");
       },
       "f", "Error: Could not write the archive (a folder stands at its name)"},
      {"ArchiveALinkToAnotherFile",  // as a mod's archive may be, kept outside the game's folder
       "Wine shows a Linux link to a file as that file",
       [](PackTest& test) {
         test.Put("f/00_OrderList.txt", "a.txt\r\n");
         test.Put("f/a.txt", "alpha");
         test.Put("elsewhere.one", BuildArchive({{"a.txt", "the game's"}}));
         test.PutSymbolicLink("elsewhere.one", "f.one");
       },
       "f", "Error: Could not write the archive (a link stands in the way)"},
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
  // The rows are made before the program under test is known: its name goes in here.
  std::string errorLine = row.errorLine;
  size_t packer = errorLine.find("PACKER");
  if (packer != std::string::npos) errorLine.replace(packer, 6, PackerName());
  EXPECT_EQ(outcome.standardOutput, PackerConsole({{row.folder, errorLine}}));
  EXPECT_EQ(Tree(), before) << "the folder and any old archive unchanged, nothing beside them";
}

INSTANTIATE_TEST_SUITE_P(Rows, PackErrorTest, ::testing::ValuesIn(PackErrorRows()), RowName<PackErrorRow>);

// Packed, the list's short name would put the list's own text into a member.
TEST_F(PackTest, TheOrderListsShortNameMayNotBePacked) {
  SKIP_OFF_WINDOWS("only Windows gives a file a second, short, name");
  std::string listShortName = ShortNameOf(scratch + "/probe", "00_OrderList.txt");
  ASSERT_NE(listShortName.find('~'), std::string::npos) << "Wine gave no short name: " << listShortName;
  Listing(*this, "a.txt\r\n" + listShortName + "\r\n");
  Tree_t before = Tree();
  EXPECT_EQ(Pack({"f"}, false).standardOutput,
            PackerConsole({{"f", "Error: " + listShortName + " may not be packed"}}));
  EXPECT_EQ(Tree(), before);
}

TEST_F(PackTest, DeviceNamesMayNotBePackedWhereWindowsRulesApply) {
  SKIP_OFF_WINDOWS("CON is a plain name on POSIX");
  Put("f/00_OrderList.txt", "CON\r\n");
  Tree_t before = Tree();
  EXPECT_EQ(Pack({"f"}, false).standardOutput, PackerConsole({{"f", "Error: CON may not be packed"}}));
  EXPECT_EQ(Tree(), before);
}

// A member that another program changes after the pack measured it (one byte more, or one less) fails
// the pack: the table already says its old size. A small member is copied in one piece, a large one in
// many; the earlier archive stays.
TEST_F(PackTest, AMemberThatChangedSizeSinceItWasMeasuredFailsThePack) {
  if (!FailingCallsAvailable()) GTEST_SKIP() << kNoFailingCalls;
  const std::string large(3 * (1 << 20) + 5, 'L');
  for (const char* change : {"ONE_GROW_ON_OPEN", "ONE_SHRINK_ON_OPEN"}) {
    for (const std::string& data : {std::string("alpha"), large}) {
      std::filesystem::remove_all(scratch);
      Put("s/00_OrderList.txt", "first.bin\r\na.bin\r\n");
      Put("s/first.bin", "first");
      Put("s/a.bin", data);
      Put("s.one", "earlier");
      RunOutcome outcome = RunPacker({"s"}, scratch, {0, 0, 0, false, 0, {std::string(change) + "=a.bin"}});
      std::string what = std::string(change) + ", " + std::to_string(data.size()) + " bytes";
      EXPECT_EQ(outcome.exitStatus, 1) << what;
      EXPECT_EQ(outcome.standardOutput, PackerConsole({{"s", "Error: Could not read a.bin (could not be read)"}}))
          << what;
      EXPECT_EQ(ReadWholeFile(scratch + "/s.one"), "earlier") << what;
    }
  }
}

}  // namespace
