#include <cstring>
#include <gtest/gtest.h>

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
    case kNameHasColon:
      return "colon";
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
    // A ':' on Windows names a data stream of a file, or a device.
    {"1:2", kNameSafe, kNameHasColon},
    {"ab:c", kNameSafe, kNameHasColon},
    {"sub/x:", kNameSafe, kNameHasColon},
    {"NUL:", kNameSafe, kNameHasColon},
    {"con:.txt", kNameSafe, kNameHasColon},
    // No line of the order list can hold a line end; other control bytes are name bytes on POSIX.
    {"line\r\nbreak", kNameHasLineEnd, kNameHasLineEnd},
    {"a\nb", kNameHasLineEnd, kNameHasLineEnd},
    {"cr\r", kNameHasLineEnd, kNameHasLineEnd},
    {"../a\n", kNameHasLineEnd, kNameHasLineEnd},
    {"tab\tname\x07\x1b", kNameSafe, kNameSafe},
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

}  // namespace
