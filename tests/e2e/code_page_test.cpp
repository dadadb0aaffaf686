// Member names in the system's ANSI code page, as Windows reads them, by both programs. The code-page
// cases run in a Wine locale of a double-byte code page each (e2e.wine.cp932, cp936, cp950).
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale.h>

#include "pack_fixture.h"

namespace {

// Names of one code page: their bytes there, and the file each makes (UTF-8, as Linux shows it).
struct CodePageName {
  std::string bytes;
  std::string file;  // "" for a name that makes no file
};

struct CodePageSet {
  unsigned codePage;
  const char* locale;
  std::vector<CodePageName> names;
};

// Each character here ends in 0x5C, the byte of "\".
const CodePageSet kCodePageSets[] = {
    {932,
     "ja_JP.UTF-8",
     {{"\x95\x5C", "\xE8\xA1\xA8"},                                          // 表
      {"\x97\x5C\x92\xE8\x95\x5C", "\xE4\xBA\x88\xE5\xAE\x9A\xE8\xA1\xA8"},  // 予定表
      {"\x83\x5C", "\xE3\x82\xBD"},                                          // ソ
      {"\x94\x5C\x97\xCD.bin", "\xE8\x83\xBD\xE5\x8A\x9B.bin"},              // 能力.bin
      {"\x8F\x5C/x.bin", "\xE5\x8D\x81/x.bin"},                              // 十/x.bin
      {"\xC3\xBD.txt", "\xEF\xBE\x83\xEF\xBD\xBD.txt"},                      // ﾃｽ.txt, valid UTF-8 too
      {"\x8F\x5C\\..\\..\\x.txt", ""},                                       // 十\..\..\x.txt
      {"..\\\x95\x5C.txt", ""},                                              // ..\表.txt
      {"\x8F\x5C/../../y.txt", ""}}},                                        // 十/../../y.txt
    {936,
     "zh_CN.UTF-8",
     {{"\xB0\x5C", "\xE7\x99\xA8"},          // 癨
      {"\x81\x5C.txt", "\xE4\xB9\x97.txt"},  // 乗.txt
      {"\xC2\xB7.txt", "\xE8\xB7\xAF.txt"},  // 路.txt, valid UTF-8 too
      {"\xB0\x5C\\..\\..\\x.txt", ""}}},
    {950,
     "zh_TW.UTF-8",
     {{"\xB3\x5C", "\xE8\xA8\xB1"},          // 許
      {"\xA5\x5C.bin", "\xE5\x8A\x9F.bin"},  // 功.bin
      {"\xA5\x5C\\..\\..\\x.txt", ""}}},
};

const CodePageSet* SetOfThisRun() {
  for (const CodePageSet& set : kCodePageSets) {
    if (set.codePage == gProgramUnderTest.codePage) return &set;
  }
  return nullptr;
}

bool LocaleIsThere(const char* name) {
  locale_t found = newlocale(LC_ALL_MASK, name, nullptr);
  if (found == nullptr) return false;
  freelocale(found);
  return true;
}

// A name of the code page as the console shows it, in UTF-8: each character of the set's names, the
// rest ASCII.
std::string InUtf8(const std::string& bytes) {
  static const std::pair<const char*, const char*> kCharacters[] = {{"\x95\x5C", "\xE8\xA1\xA8"},
                                                                    {"\x8F\x5C", "\xE5\x8D\x81"},
                                                                    {"\xB0\x5C", "\xE7\x99\xA8"},
                                                                    {"\xA5\x5C", "\xE5\x8A\x9F"}};
  std::string text;
  for (size_t position = 0; position < bytes.size();) {
    bool found = false;
    for (const auto& character : kCharacters) {
      if (bytes.compare(position, 2, character.first) == 0) {
        text += character.second;
        position += 2;
        found = true;
        break;
      }
    }
    if (!found) text += bytes[position++];
  }
  return text;
}

// A fixture run only in a Wine locale of a double-byte code page, with that code page's names.
template <typename Base>
class InCodePage : public Base {
 public:
  void SetUp() override {
    Base::SetUp();
    if (this->IsSkipped()) return;
    set = SetOfThisRun();
    if (set == nullptr) GTEST_SKIP() << "runs only in a Wine locale of a double-byte code page (e2e.wine.cp932 ...)";
    if (!LocaleIsThere(set->locale)) {
      const char* ci = getenv("CI");
      if (ci != nullptr && std::string(ci) == "true") FAIL() << "the locale " << set->locale << " is missing";
      GTEST_SKIP() << "the locale " << set->locale << " is missing (locale-gen " << set->locale << ")";
    }
  }
  const CodePageSet* set = nullptr;
};
using CodePageTest = InCodePage<ExtractorTest>;
using PackCodePageTest = InCodePage<PackTest>;

TEST_F(CodePageTest, NamesUnpackAsTheirCharactersAndPackBackByteForByte) {
  std::vector<MemberSpec> members;
  std::string orderList;
  Tree_t expected;
  std::vector<std::pair<std::string, std::string>> notWritten;
  for (const CodePageName& name : set->names) {
    members.push_back({name.bytes, "data of " + name.file});
    orderList += name.bytes + "\r\n";
    if (!name.file.empty()) expected[name.file] = File("data of " + name.file);
    if (name.file.empty()) notWritten.push_back({InUtf8(name.bytes), "it would leave the folder"});
  }
  members.push_back({"ok.txt", "fine"});
  orderList += "ok.txt\r\n";
  expected["ok.txt"] = File("fine");
  expected["00_OrderList.txt"] = File(orderList);
  std::vector<std::string> folders;  // for the members in one
  for (const auto& entry : expected) {
    if (entry.first.find('/') != std::string::npos) folders.push_back(entry.first.substr(0, entry.first.find('/')));
  }
  Put("work/x.one", BuildArchive(members));
  for (const std::string& folder : folders) {
    expected[folder] = "folder";
    PutFolder("work/x/" + folder);
  }
  Tree_t before = Tree();

  EXPECT_EQ(Run({"work/x.one"}).standardOutput,
            ExpectedConsoleLines({{"work/x.one", NotWrittenLines(notWritten, members.size())}}));
  EXPECT_EQ(Folder("work/x"), expected) << "every name as its characters, and the list as the archive's bytes";
  auto outsideTheFolder = [](Tree_t tree) {
    for (auto entry = tree.begin(); entry != tree.end();) {
      bool inside = entry->first == "work/x" || entry->first.rfind("work/x/", 0) == 0;
      entry = inside ? tree.erase(entry) : std::next(entry);
    }
    return tree;
  };
  EXPECT_EQ(outsideTheFolder(Tree()), outsideTheFolder(before)) << "nothing written outside the output folder";

  // Packing needs every listed name to have its file: the refused ones are left out of this list.
  std::string packList;
  std::vector<MemberSpec> packed;
  for (size_t index = 0; index < members.size(); ++index) {
    bool written = index == members.size() - 1 || !set->names[index].file.empty();
    if (!written) continue;
    packList += members[index].name + "\r\n";
    packed.push_back(members[index]);
  }
  Put("work/x/00_OrderList.txt", packList);
  RunOutcome outcome = RunPacker({"work/x"}, scratch);
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardOutput << "standard error:\n" << outcome.standardError;
  EXPECT_TRUE(ReadWholeFile(scratch + "/work/x.one") == BuildArchive(packed)) << "the names' bytes as they were";
}

TEST_F(CodePageTest, ANameTheCodePageCannotReadIsCounted) {
  // ../\x81 cannot be read either, but the rules that come before the code page's refuse its bytes: that
  // reason is the one told.
  Put("x.one", BuildArchive({{"a.bin", "a"}, {"\x81", "lone lead byte"}, {"../\x81", "up"}, {"b.bin", "b"}}));
  // The console shows the byte as \x81, as no character of the code page can show it.
  EXPECT_EQ(Run({"x.one"}).standardOutput,
            ExpectedConsoleLines({{"x.one", NotWrittenLines({{"\\x81", "the code page has no such characters"},
                                                             {"../\\x81", "it would leave the folder"}},
                                                            4)}}));
  EXPECT_EQ(Folder("x"), (Tree_t{{"00_OrderList.txt", File("a.bin\r\n\x81\r\n../\x81\r\nb.bin\r\n")},
                                 {"a.bin", File("a")},
                                 {"b.bin", File("b")}}));
}

// Code page 932 has two codes for some characters (NEC's and IBM's rows): Windows reads both as one
// character, so two members so named make one file, and the earlier is said to be replaced.
TEST_F(CodePageTest, TwoCodesOfOneCharacterAreOneFile) {
  if (set->codePage != 932) GTEST_SKIP() << "the two codes of one character are code page 932's";
  // Beside them, two different double-byte characters (あ and い), which are two files.
  Put("x.one", BuildArchive({{"\x81\xE0.txt", "NEC"},
                             {"ok.txt", "fine"},
                             {"\x82\xA0.txt", "a"},
                             {"\x87\x90.txt", "IBM"},
                             {"\x82\xA2.txt", "i"}}));
  EXPECT_EQ(Run({"x.one"}).standardOutput,
            ExpectedConsoleLines({{"x.one", {"Not kept: \xE2\x89\x92.txt (a later member names the same file)"}}}));
  EXPECT_EQ(
      Folder("x"),
      (Tree_t{{"00_OrderList.txt", File("\x81\xE0.txt\r\nok.txt\r\n\x82\xA0.txt\r\n\x87\x90.txt\r\n\x82\xA2.txt\r\n")},
              {"ok.txt", File("fine")},
              {"\xE3\x81\x82.txt", File("a")},
              {"\xE3\x81\x84.txt", File("i")},
              {"\xE2\x89\x92.txt", File("IBM")}}));  // ≒.txt
}

// Windows takes letters of two cases for one file beyond the ranges a folded key covers: the fullwidth
// ａ and Ａ, which only the system's own comparison tells are one name.
TEST_F(CodePageTest, FullwidthLettersOfTwoCasesAreOneFile) {
  if (set->codePage != 932) GTEST_SKIP() << "the fullwidth letters are code page 932's here";
  Put("x.one", BuildArchive({{"\x82\x81.txt", "small"}, {"\x82\x60.txt", "capital"}}));
  EXPECT_EQ(Run({"x.one"}).standardOutput,
            ExpectedConsoleLines({{"x.one", {"Not kept: \xEF\xBD\x81.txt (a later member names the same file)"}}}));
  Tree_t folder = Folder("x");
  EXPECT_EQ(folder.size(), 2u) << "the list and one file for the pair";
  for (const auto& entry : folder) {
    if (entry.first != "00_OrderList.txt") {
      EXPECT_EQ(entry.second, File("capital")) << entry.first;
    }
  }
}

// A list that Notepad saved again, as UTF-8 with or without a byte-order mark: its names are found as
// UTF-8 text where the code page finds no file, and the archive holds them in the code page.
TEST_F(PackTest, AListSavedAsUtf8PacksWithTheNamesInTheCodePage) {
  std::string utf8 = "caf\xC3\xA9.txt";
  std::string inArchive = gProgramUnderTest.windows ? "caf\xE9.txt" : utf8;  // 1252 under Wine's C.UTF-8
  const CodePageSet* set = SetOfThisRun();
  if (set != nullptr) {
    utf8 = set->names[0].file + ".txt";
    inArchive = set->names[0].bytes + ".txt";
  }
  for (const std::string& mark : {std::string(""), std::string("\xEF\xBB\xBF")}) {
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    Put("f/" + utf8, "edited");
    Put("f/plain.txt", "plain");
    Put("f/00_OrderList.txt", mark + "plain.txt\r\n" + utf8 + "\r\n");
    RunOutcome outcome = RunPacker({"f"}, scratch);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardOutput << "standard error:\n" << outcome.standardError;
    EXPECT_TRUE(ReadWholeFile(scratch + "/f.one") == BuildGamesArchive({{"plain.txt", "plain"}, {inArchive, "edited"}}))
        << (mark.empty() ? "without" : "with") << " a byte-order mark";
  }
}

// One character of the run's ANSI code page beyond ASCII: its bytes in a list saved as UTF-8, its bytes
// in the code page, and how many of them make 56 bytes there. On POSIX both forms are the same bytes.
struct WideCharacter {
  std::string utf8;
  std::string inCodePage;
  size_t countIn56Bytes;
};

WideCharacter CharacterOfThisRun() {
  const CodePageSet* set = SetOfThisRun();
  if (set != nullptr) return {set->names[0].file, set->names[0].bytes, 28};  // two bytes each there
  if (gProgramUnderTest.windows) return {"\xC3\xA9", "\xE9", 56};            // é, one byte in 1252
  return {"\xC3\xA9", "\xC3\xA9", 28};
}

std::string Repeated(const std::string& text, size_t count) {
  std::string repeated;
  for (size_t index = 0; index < count; ++index) repeated += text;
  return repeated;
}

// A line of a UTF-8 list is judged by the name the archive will hold, in the code page: 56 bytes there
// fit its field, however long its UTF-8 form is.
TEST_F(PackTest, AListSavedAsUtf8IsJudgedByTheNamesLengthInTheCodePage) {
  const WideCharacter character = CharacterOfThisRun();
  const std::string utf8 = Repeated(character.utf8, character.countIn56Bytes);
  const std::string inArchive = Repeated(character.inCodePage, character.countIn56Bytes);
  ASSERT_EQ(inArchive.size(), 56u);
  for (const std::string& mark : {std::string(""), std::string("\xEF\xBB\xBF")}) {
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    Put("f/" + utf8, "edited");
    Put("f/00_OrderList.txt", mark + utf8 + "\r\n");
    RunOutcome outcome = RunPacker({"f"}, scratch);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardOutput << "standard error:\n" << outcome.standardError;
    EXPECT_TRUE(ReadWholeFile(scratch + "/f.one") == BuildGamesArchive({{inArchive, "edited"}}))
        << (mark.empty() ? "without" : "with") << " a byte-order mark";
  }
}

// The path buffer's rule, too, judges the name the archive will hold: the extractor writes it back
// there, below a folder of the same path.
TEST_F(PackTest, AListSavedAsUtf8IsJudgedByTheNamesPathInTheCodePage) {
  SKIP_OFF_WINDOWS("on POSIX a name's UTF-8 form is the name the archive holds");
  const WideCharacter character = CharacterOfThisRun();
  const size_t count = character.countIn56Bytes * 40 / 56;  // 40 bytes in the code page, 60 or 80 in UTF-8
  const std::string utf8 = Repeated(character.utf8, count);
  const std::string inArchive = Repeated(character.inCodePage, count);
  // The packer judges the folder's full path, Z:\ and the scratch folder first: 970 bytes in all leave room
  // for 40 bytes and the 0, not for 60.
  const size_t fullPathLength = 970;
  const size_t ahead = std::string("Z:").size() + scratch.size() + 1;
  const std::string folder = FolderPathOfLength(fullPathLength - ahead);
  ASSERT_EQ(fullPathLength + 1 + inArchive.size() + 1 <= 1024, true);
  ASSERT_EQ(fullPathLength + 1 + utf8.size() + 1 > 1024, true);
  Put(folder + "/" + utf8, "edited");
  Put(folder + "/00_OrderList.txt", "\xEF\xBB\xBF" + utf8 + "\r\n");
  RunOutcome outcome = RunPacker({folder}, scratch);
  ASSERT_EQ(outcome.exitStatus, 0) << outcome.standardOutput;
  EXPECT_TRUE(ReadWholeFile(scratch + "/" + folder + ".one") == BuildGamesArchive({{inArchive, "edited"}}));
  std::filesystem::remove_all(scratch + "/" + folder);
  Run({folder + ".one"});
  EXPECT_EQ(Folder(folder), (Tree_t{{"00_OrderList.txt", File(inArchive + "\r\n")}, {utf8, File("edited")}}))
      << "the extractor writes it back";
}

// --add-new writes a name into the list as the extractor writes it, in the code page, so that the list
// an archive gives and the list --add-new extends hold the same bytes.
TEST_F(PackTest, AddNewWritesNamesInTheCodePage) {
  const WideCharacter character = CharacterOfThisRun();
  const std::string utf8 = Repeated(character.utf8, 3) + ".txt";
  const std::string inCodePage = Repeated(character.inCodePage, 3) + ".txt";
  Put("f/" + utf8, "new");
  RunOutcome outcome = RunPacker({"--add-new", "f"}, scratch);
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardOutput << "standard error:\n" << outcome.standardError;
  EXPECT_TRUE(ReadWholeFile(scratch + "/f/00_OrderList.txt") == inCodePage + "\r\n");
  EXPECT_TRUE(ReadWholeFile(scratch + "/f.one") == BuildGamesArchive({{inCodePage, "new"}}));
}

// A long listed name is cut in the packer's line at a character's end of the code page, never after
// a lone lead byte.
TEST_F(PackCodePageTest, ALongListedNameIsCutAtACharactersEnd) {
  const std::string name = std::string(199, 'e') + set->names[0].bytes + "xyz";
  Put("f/00_OrderList.txt", name + "\r\n");
  RunOutcome outcome = RunPacker({"f"}, scratch);
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.standardOutput,
            ProgramConsole(".one packer", "Drag and drop extracted folders onto this application",
                           {{"f", "Error: " + std::string(199, 'e') + "... is longer than 56 bytes"}}));
}

}  // namespace
