#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>

#include "member_names.h"

namespace {

struct NameCase {
  const char* name;
  NameVerdict posixVerdict;
  NameVerdict windowsVerdict;
};

const char* VerdictName(NameVerdict verdict) {
  switch (verdict) {
    case kNameSafe:
      return "safe";
    case kNameEmpty:
      return "empty";
    case kNameLeavesFolder:
      return "leaves folder";
    case kNameIsDevice:
      return "device";
    case kNameIsOrderList:
      return "order list";
    case kNameIsRecord:
      return "record";
    case kNameNotForWindows:
      return "not for Windows";
    case kNameHasLineEnd:
      return "line end";
  }
  return "?";
}

const NameCase kNameCases[] = {
    // Names that would leave the output folder, refused alike everywhere.
    {"/a", kNameLeavesFolder, kNameLeavesFolder},
    {"\\a", kNameLeavesFolder, kNameLeavesFolder},
    {"C:a", kNameLeavesFolder, kNameLeavesFolder},
    {"c:", kNameLeavesFolder, kNameLeavesFolder},
    {"z:\\x", kNameLeavesFolder, kNameLeavesFolder},
    {"..", kNameLeavesFolder, kNameLeavesFolder},
    {"../a", kNameLeavesFolder, kNameLeavesFolder},
    {"a/..", kNameLeavesFolder, kNameLeavesFolder},
    {"a/../../b", kNameLeavesFolder, kNameLeavesFolder},
    {"a\\..\\b", kNameLeavesFolder, kNameLeavesFolder},
    {"a/..\\b", kNameLeavesFolder, kNameLeavesFolder},
    {".. /a", kNameLeavesFolder, kNameLeavesFolder},
    {"...", kNameLeavesFolder, kNameLeavesFolder},
    {"a/. ./b", kNameSafe, kNameSafe},  // ". ." is "." to Windows: it stays in the folder
    {"a/.. . /b", kNameLeavesFolder, kNameLeavesFolder},
    // Ordinary names that must pass.
    {"a.bin", kNameSafe, kNameSafe},
    {"sub/x.bin", kNameSafe, kNameSafe},
    {"sub\\x.bin", kNameSafe, kNameSafe},
    {"..a", kNameSafe, kNameSafe},
    {"a..", kNameSafe, kNameSafe},
    {"...a", kNameSafe, kNameSafe},
    {"a/./b", kNameSafe, kNameSafe},
    {".hidden", kNameSafe, kNameSafe},
    {"a:b", kNameLeavesFolder, kNameLeavesFolder},  // a drive letter, relative to that drive
    // A ':' on Windows names a data stream of a file, or a device; the other characters Windows keeps
    // for paths and wildcards, and control characters, no Windows name may hold.
    {"1:2", kNameSafe, kNameNotForWindows},
    {"ab:c", kNameSafe, kNameNotForWindows},
    {"sub/x:", kNameSafe, kNameNotForWindows},
    {"NUL:", kNameSafe, kNameIsDevice},
    {"con:.txt", kNameSafe, kNameIsDevice},
    {"a<b", kNameSafe, kNameNotForWindows},
    {"a>b", kNameSafe, kNameNotForWindows},
    {"say\"hi\"", kNameSafe, kNameNotForWindows},
    {"a|b", kNameSafe, kNameNotForWindows},
    {"what?", kNameSafe, kNameNotForWindows},
    {"sub*/x", kNameSafe, kNameNotForWindows},
    {"tab\tname\x07\x1b", kNameSafe, kNameNotForWindows},
    {"del\x7F", kNameSafe, kNameSafe},
    // No line of the order list can hold a line end; other control bytes are name bytes on POSIX. The
    // rules before it win: a name is refused for the first reason that applies.
    {"line\r\nbreak", kNameHasLineEnd, kNameHasLineEnd},
    {"a\nb", kNameHasLineEnd, kNameHasLineEnd},
    {"cr\r", kNameHasLineEnd, kNameHasLineEnd},
    {"ab:\r", kNameHasLineEnd, kNameHasLineEnd},
    {"../a\n", kNameLeavesFolder, kNameLeavesFolder},
    {"CON\n", kNameHasLineEnd, kNameHasLineEnd},
    {"aux\n.txt", kNameHasLineEnd, kNameHasLineEnd},
    {"con.txt\n", kNameHasLineEnd, kNameIsDevice},
    {"00_OrderList.txt/\n", kNameHasLineEnd, kNameHasLineEnd},
    {"sub\n/", kNameEmpty, kNameEmpty},  // a folder: the format has no file for it
    {"", kNameEmpty, kNameEmpty},
    {"sub/", kNameEmpty, kNameEmpty},  // a folder, not a file
    {"sub//", kNameEmpty, kNameEmpty},
    {"sub/.", kNameEmpty, kNameEmpty},
    {"sub\\", kNameSafe, kNameEmpty},
    // Device names write to a device on Windows only.
    {"CON", kNameSafe, kNameIsDevice},
    {"con.txt", kNameSafe, kNameIsDevice},
    {"Lpt9.log", kNameSafe, kNameIsDevice},
    {"NUL ", kNameSafe, kNameIsDevice},
    {"aux .x", kNameSafe, kNameIsDevice},
    {"sub/COM1", kNameSafe, kNameIsDevice},
    {"sub\\prn", kNameSafe, kNameIsDevice},
    {"CONIN$", kNameSafe, kNameIsDevice},
    {"conout$.txt", kNameSafe, kNameIsDevice},
    {"COM\xB9", kNameSafe, kNameIsDevice},  // superscript digits, as the Western code page has them
    {"lpt\xB2.txt", kNameSafe, kNameIsDevice},
    {"sub/LPT\xB3", kNameSafe, kNameIsDevice},
    {"COM\xC2\xB9", kNameSafe, kNameIsDevice},  // the same in UTF-8
    {"COM\xB4", kNameSafe, kNameSafe},
    {"CON\xB9", kNameSafe, kNameSafe},
    {"CONSOLE", kNameSafe, kNameSafe},
    {"COM10", kNameSafe, kNameSafe},
    {"COM0", kNameSafe, kNameSafe},
    {"xCON", kNameSafe, kNameSafe},
    {"CON/x", kNameSafe, kNameSafe},
    // The order list is written last, over whatever stands at its name: no member may name it.
    {"00_OrderList.txt", kNameIsOrderList, kNameIsOrderList},
    {"./00_OrderList.txt", kNameIsOrderList, kNameIsOrderList},
    {".//00_OrderList.txt", kNameIsOrderList, kNameIsOrderList},
    {"00_orderlist.TXT", kNameIsOrderList, kNameIsOrderList},  // any volume may ignore letter case
    {"00_OrderList.txt.", kNameSafe, kNameIsOrderList},
    {"00_OrderList.txt .", kNameSafe, kNameIsOrderList},
    {".\\00_OrderList.txt", kNameSafe, kNameIsOrderList},
    {".one_extract-record", kNameIsRecord, kNameIsRecord},
    {"./.ONE_EXTRACT-RECORD", kNameIsRecord, kNameIsRecord},
    {".one_extract-record. ", kNameSafe, kNameIsRecord},
    {"sub/.one_extract-record", kNameSafe, kNameSafe},  // only the one at the top is the record
    {"x\\00_OrderList.txt", kNameSafe, kNameSafe},
    {"sub/00_OrderList.txt", kNameSafe, kNameSafe},
    {"00_OrderList.txt2", kNameSafe, kNameSafe},
};

TEST(JudgeMemberName, RefusesWhatWouldLeaveTheFolderOrHitADeviceOrTheOrderList) {
  for (const NameCase& nameCase : kNameCases) {
    size_t length = strlen(nameCase.name);
    EXPECT_STREQ(VerdictName(JudgeMemberName(nameCase.name, length, false)), VerdictName(nameCase.posixVerdict))
        << "POSIX rules, name \"" << nameCase.name << "\"";
    EXPECT_STREQ(VerdictName(JudgeMemberName(nameCase.name, length, true)), VerdictName(nameCase.windowsVerdict))
        << "Windows rules, name \"" << nameCase.name << "\"";
  }
}

struct FolderNameCase {
  const char* component;
  bool posixFolder;
  bool windowsFolder;
};

TEST(IsFolderName, RefusesWhatNamesTheFolderAboveOrTheOneItIsIn) {
  const FolderNameCase cases[] = {
      {"stage1", true, true}, {"", false, false},   {".", false, false}, {"..", false, false},
      {"...", true, false},   {". .", true, false}, {"a.", true, true},  {"..a", true, true},
  };
  for (const FolderNameCase& folderCase : cases) {
    size_t length = strlen(folderCase.component);
    EXPECT_EQ(IsFolderName(folderCase.component, length, false), folderCase.posixFolder) << folderCase.component;
    EXPECT_EQ(IsFolderName(folderCase.component, length, true), folderCase.windowsFolder) << folderCase.component;
  }
}

TEST(JudgeMemberName, LooksOnlyAtTheGivenLength) {
  // Names come straight from a 56-byte field that need not end in a 0 byte.
  const char field[] = "../escape";
  EXPECT_EQ(JudgeMemberName(field + 3, 6, false), kNameSafe);
  EXPECT_EQ(JudgeMemberName(field, 2, false), kNameLeavesFolder);
  EXPECT_EQ(JudgeMemberName("CONx", 3, true), kNameIsDevice);
}

// Only a component in 8.3 form with a "~" may be a short name, and costs the extractor a call.
TEST(MayHoldShortName, TakesEachComponentIn83FormWithATilde) {
  struct ShortCase {
    const char* name;
    bool windowsMay;
  };
  const ShortCase cases[] = {
      {"LONGFI~1.TXT", true},
      {"LONG~LMQ.TXT", true},
      {"00_ORD~1.TXT", true},
      {"LONGFI~1", true},
      {"ABCDEF~1.TX", true},
      {"tex/LONGFO~1/a.dds", true},
      {"LONGFO~1\\a.dds", true},
      {"ABCDEFG~1.TXT", false},  // nine before the dot
      {"LONGFI~1.TEXT", false},  // four after it
      {"A~1.B.TXT", false},      // two dots
      {"~", true},
      {"a.txt", false},
      {"LongFileName.txt", false},
      {"~1.", true},
  };
  for (const ShortCase& shortCase : cases) {
    EXPECT_EQ(MayHoldShortName(shortCase.name, strlen(shortCase.name), true), shortCase.windowsMay) << shortCase.name;
  }
  EXPECT_FALSE(MayHoldShortName("LONGFO~1\\a.dds/x", 17, false)) << "on POSIX \\ is no separator";
}

// Two members that reach one file have one key, so that the earlier one can be told as replaced.
TEST(FileNameKey, SpellsEachFileOneWay) {
  struct KeyCase {
    const char* name;
    const char* posixKey;
    const char* windowsKey;
  };
  const KeyCase cases[] = {
      {"a/b", "a/b", "a/b"},
      {"./a//b", "a/b", "a/b"},
      {"sub/./x/", "sub/x", "sub/x"},
      {"a\\b", "a\\b", "a/b"},
      {"a./b ", "a./b ", "a/b"},  // Windows drops a component's ending dots and spaces
      {". ./x", ". ./x", "x"},
      {"Tex/A.dds", "Tex/A.dds", "Tex/A.dds"},  // letter case is the platform's comparison's to judge
  };
  for (const KeyCase& keyCase : cases) {
    size_t length = strlen(keyCase.name);
    char key[64];
    EXPECT_EQ(FileNameKey(keyCase.name, length, false, key), strlen(keyCase.posixKey)) << keyCase.name;
    EXPECT_STREQ(key, keyCase.posixKey);
    EXPECT_EQ(FileNameKey(keyCase.name, length, true, key), strlen(keyCase.windowsKey)) << keyCase.name;
    EXPECT_STREQ(key, keyCase.windowsKey);
  }
}

// As exFAT's table takes capitals for small letters: each letter in the bytes it had, the rest untouched.
TEST(FoldLetterCase, TakesEachSmallLetterForItsCapital) {
  const std::pair<const char*, const char*> cases[] = {
      {"tex/grass.dds", "TEX/GRASS.DDS"},
      {"az AZ `{ @[", "AZ AZ `{ @["},              // the first and last letters, and what stands beside them
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},  // été
      {"\xC3\xBF \xC3\xB7 \xC3\x9F", "\xC5\xB8 \xC3\xB7 \xC3\x9F"},                // ÿ to Ÿ; ÷ and ß have none
      {"\xC4\x81 \xC4\xBA \xC5\xBE", "\xC4\x80 \xC4\xB9 \xC5\xBD"},                // ā ĺ ž: pairs either way round
      {"\xCE\xB1\xCF\x82 \xD0\xB6\xD1\x91", "\xCE\x91\xCE\xA3 \xD0\x96\xD0\x81"},  // ας жё
      {"\xE3\x81\x82 \xC3", "\xE3\x81\x82 \xC3"},                                  // あ, and a character cut short
  };
  for (const auto& foldCase : cases) {
    std::string key = foldCase.first;
    FoldLetterCase(&key[0], key.size());
    EXPECT_EQ(key, foldCase.second) << foldCase.first;
  }
}

}  // namespace
