// The wide long form of paths. Wine accepts some long paths even without the "\\?\" prefix, so these
// check the form itself, and that a name makes the same file through it as through a short path.
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

#include "member_names.h"
#include "code_pages_windows.h"
#include "windows_paths.h"

namespace {

std::string Utf8(const std::wstring& wide) {
  std::string bytes;
  for (wchar_t character : wide) {
    if (character < 0x80) {
      bytes += static_cast<char>(character);
    } else {
      char escaped[16];
      snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(character));
      bytes += escaped;
    }
  }
  return bytes;
}

struct WideCase {
  const char* bytes;
  unsigned codePage;
  const wchar_t* expected;  // null when the bytes cannot be read in that code page
};

TEST(AppendWide, ReadsTheBytesInTheGivenCodePage) {
  const WideCase cases[] = {
      {"\x95\x5C", 932, L"\u8868"},  // one character whose second byte is "\"
      {"\x83\x5C", 932, L"\u30BD"},
      {"\x95\x5C", 1252, L"\u2022\\"},  // the same bytes are two characters, the second "\", elsewhere
      {"\xB9", 1252, L"\u00B9"},
      {"\xE3\x82\xB9\xF0\x9F\x8E\xAE", CP_UTF8, L"\u30B9\U0001F3AE"},
      {"\x81", 932, nullptr},  // a first byte with no second
      {"\xFF\xFE", CP_UTF8, nullptr},
  };
  for (const WideCase& wideCase : cases) {
    std::wstring wide = L"x";
    int result = AppendWide(wideCase.bytes, strlen(wideCase.bytes), wideCase.codePage, &wide);
    if (wideCase.expected == nullptr) {
      EXPECT_EQ(result, 1) << wideCase.bytes << " in " << wideCase.codePage;
      EXPECT_EQ(wide, L"x");
    } else {
      EXPECT_EQ(result, 0) << wideCase.bytes << " in " << wideCase.codePage;
      EXPECT_EQ(Utf8(wide), Utf8(std::wstring(L"x") + wideCase.expected)) << wideCase.codePage;
    }
  }
}

struct CodePageCase {
  const char* bytes;
  unsigned codePage;
  const char* utf8;  // null when the code page cannot read the bytes
};

// The double-byte code pages whose characters may end in 0x5C, the byte of "\\": each is read whole.
TEST(CodePageToUtf8, ReadsEachCharacterWholeAndGivesItBack) {
  const CodePageCase cases[] = {
      {"\x95\x5C", 932, "\xE8\xA1\xA8"},                                          // 表
      {"\x97\x5C\x92\xE8\x95\x5C", 932, "\xE4\xBA\x88\xE5\xAE\x9A\xE8\xA1\xA8"},  // 予定表
      {"\x83\x5C", 932, "\xE3\x82\xBD"},                                          // ソ
      {"\x94\x5C\x97\xCD.bin", 932, "\xE8\x83\xBD\xE5\x8A\x9B.bin"},              // 能力.bin
      {"\xC3\xBD.txt", 932, "\xEF\xBE\x83\xEF\xBD\xBD.txt"},  // ﾃｽ.txt, whose bytes are UTF-8 too
      {"\xB0\x5C", 936, "\xE7\x99\xA8"},                      // 癨
      {"\x81\x5C", 936, "\xE4\xB9\x97"},                      // 乗
      {"\xC2\xB7.txt", 936, "\xE8\xB7\xAF.txt"},              // 路.txt
      {"\xB3\x5C", 950, "\xE8\xA8\xB1"},                      // 許
      {"\xA5\x5C", 950, "\xE5\x8A\x9F"},                      // 功
      {"caf\xE9", 1252, "caf\xC3\xA9"},
      {"\x81", 932, nullptr},  // a first byte with no second
      {"\xA5", 950, nullptr},
  };
  for (const CodePageCase& pageCase : cases) {
    std::string utf8 = "kept";
    int result = CodePageToUtf8(pageCase.bytes, strlen(pageCase.bytes), pageCase.codePage, &utf8);
    if (pageCase.utf8 == nullptr) {
      EXPECT_EQ(result, 1) << pageCase.bytes << " in " << pageCase.codePage;
      continue;
    }
    ASSERT_EQ(result, 0) << pageCase.bytes << " in " << pageCase.codePage;
    EXPECT_EQ(utf8, std::string("kept") + pageCase.utf8) << pageCase.codePage;
    std::string back;
    ASSERT_EQ(Utf8ToCodePage(pageCase.utf8, strlen(pageCase.utf8), pageCase.codePage, &back), 0);
    EXPECT_EQ(back, pageCase.bytes) << "the same bytes back, in " << pageCase.codePage;
  }
  std::string bytes;
  EXPECT_EQ(Utf8ToCodePage("caf\xC3\xA9", 5, 932, &bytes), 1) << "932 has no e with an acute accent";
  EXPECT_EQ(Utf8ToCodePage("\xE8\xA1\xA8", 3, 1252, &bytes), 1) << "1252 has no kanji, and no best fit is taken";
}

struct CodePageRuleCase {
  const char* bytes;
  unsigned codePage;
  NameVerdict verdict;
};

// The rule judges a member name once the code page has made characters of it, so a "\\" that is a
// character's second byte separates nothing, and one that stands alone still does.
TEST(MemberNameRule, JudgesTheCharactersThatEachCodePageReads) {
  const CodePageRuleCase cases[] = {
      {"\x95\x5C", 932, kNameSafe},  // 表, ending in 5C
      {"a\x95\x5C"
       "b.txt",
       932, kNameSafe},                                     // one in the middle
      {"\x8F\x5C/x.bin", 932, kNameSafe},                   // 十 as a folder on the way
      {"\x8F\x5C\\..\\..\\x.txt", 932, kNameLeavesFolder},  // 十, then real separators out of the folder
      {"..\\\x95\x5C.txt", 932, kNameLeavesFolder},         // ..\表.txt
      {"\x8F\x5C/../../y.txt", 932, kNameLeavesFolder},     // 十/../../y.txt
      {"\x83\x5C"
       "CON",
       932, kNameSafe},                                 // ソCON is no device
      {"\x83\x5C\\CON", 932, kNameIsDevice},            // ソ\CON is
      {"\x95\x5C\\00_OrderList.txt", 932, kNameSafe},   // in a folder of its own
      {"\xB0\x5C", 936, kNameSafe},                     // 癨
      {"\x81\x5C.txt", 936, kNameSafe},                 // 乗.txt
      {"\xB0\x5C\\..\\x", 936, kNameLeavesFolder},      // 癨\..\x: no ".." is ever let through
      {"\xB3\x5C", 950, kNameSafe},                     // 許
      {"\xA5\x5C\\..\\..\\x", 950, kNameLeavesFolder},  // 功\..\..\x
  };
  for (const CodePageRuleCase& ruleCase : cases) {
    std::string utf8;
    ASSERT_EQ(CodePageToUtf8(ruleCase.bytes, strlen(ruleCase.bytes), ruleCase.codePage, &utf8), 0) << ruleCase.bytes;
    EXPECT_EQ(JudgeMemberName(utf8.data(), utf8.size(), true), ruleCase.verdict)
        << ruleCase.bytes << " in " << ruleCase.codePage;
  }
}

struct LongPathCase {
  const char* path;
  const wchar_t* expected;
};

TEST(BuildLongPath, GivesTheFullFormWithThePrefixThatLiftsTheLengthLimit) {
  const LongPathCase cases[] = {
      {"C:\\data/stage1", L"\\\\?\\C:\\data\\stage1"},
      {"C:\\data\\.\\x\\\\y", L"\\\\?\\C:\\data\\x\\y"},
      {"C:\\data\\stage. .", L"\\\\?\\C:\\data\\stage"},  // trailing dots and spaces of the last component
      {"C:\\data\\sub.\\x", L"\\\\?\\C:\\data\\sub\\x"},  // a trailing dot of any component
      {"C:\\data\\sub\\..\\x", L"\\\\?\\C:\\data\\x"},
      {"\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
      {"\\\\?\\C:\\data\\x", L"\\\\?\\C:\\data\\x"},
      {"\\\\?\\UNC\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
      {"C:\\\xE3\x82\xB9\xE3\x83\x86", L"\\\\?\\C:\\\u30B9\u30C6"},
  };
  for (const LongPathCase& longCase : cases) {
    std::wstring longPath;
    ASSERT_EQ(BuildLongPath(longCase.path, &longPath), 0) << longCase.path;
    EXPECT_EQ(Utf8(longPath), Utf8(longCase.expected)) << longCase.path;
  }
}

TEST(BuildLongPath, PutsARelativePathBelowTheCurrentFolder) {
  wchar_t current[MAX_PATH];
  DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
  ASSERT_GT(length, 0u);
  std::wstring expected = std::wstring(L"\\\\?\\") + current;
  if (expected.back() != L'\\') expected += L'\\';
  std::wstring longPath;
  ASSERT_EQ(BuildLongPath("a/b.one", &longPath), 0);
  EXPECT_EQ(Utf8(longPath), Utf8(expected + L"a\\b.one"));
}

struct BelowFolderCase {
  const char* name;
  unsigned codePage;
  const wchar_t* expectedName;  // below "\\?\C:\data\x\"; null when it would not lie below the folder
};

// Whatever the code page makes of a name, the file lies below the folder or the path is refused: the same
// from the name's UTF-8 as from the UTF-16 units the code page made, which a member's file is created by.
TEST(BuildFileLongPath, KeepsANameBelowItsFolderInEveryCodePage) {
  const BelowFolderCase cases[] = {
      {"sub/a.bin", 1252, L"sub\\a.bin"},
      {"\x95\x5C", 932, L"\u8868"},
      {"\x81\x5C..x\\y", 932, L"\u2015..x\\y"},  // the "\" is a character's second byte
      {"..", 1252, nullptr},
      {"a\\..\\..\\y", 1252, nullptr},
      {"..\\a_sibling_with_a_longer_name.bin", 1252, nullptr},     // longer than the folder, but beside it
      {"\x8F\x5C\\..\\..\\a_sibling_far_away.txt", 932, nullptr},  // "十", then real separators
      {".", 1252, nullptr},
      {"", 1252, nullptr},
      {"\x81", 932, nullptr},
  };
  std::wstring folderLongPath;
  ASSERT_EQ(BuildFolderLongPath("C:\\data\\x", &folderLongPath), 0);
  EXPECT_EQ(Utf8(folderLongPath), Utf8(L"\\\\?\\C:\\data\\x\\")) << "the folder's own form, made once";
  for (const BelowFolderCase& nameCase : cases) {
    std::wstring longPath;
    std::string fileName;
    int result = CodePageToUtf8(nameCase.name, strlen(nameCase.name), nameCase.codePage, &fileName);
    if (result == 0) result = BuildFileLongPath(folderLongPath, fileName.c_str(), &longPath);
    std::wstring longPathOfUnits;
    std::wstring units;
    int resultOfUnits = AppendWide(nameCase.name, strlen(nameCase.name), nameCase.codePage, &units);
    if (resultOfUnits == 0) {
      resultOfUnits = BuildFileLongPathOfUnits(folderLongPath, units.c_str(), units.size(), &longPathOfUnits);
    }
    if (nameCase.expectedName == nullptr) {
      EXPECT_EQ(result, 1) << nameCase.name;
      EXPECT_EQ(resultOfUnits, 1) << nameCase.name << ", from its units";
      continue;
    }
    ASSERT_EQ(result, 0) << nameCase.name;
    ASSERT_EQ(resultOfUnits, 0) << nameCase.name << ", from its units";
    EXPECT_EQ(Utf8(longPath), Utf8(folderLongPath + nameCase.expectedName)) << nameCase.name;
    EXPECT_EQ(Utf8(longPathOfUnits), Utf8(longPath)) << nameCase.name << ", from its units";
  }
}

class ShortAndLongPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temporary[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temporary), 0u);
    folder = std::wstring(temporary) + L"one-paths-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((folder + L"\\sub").c_str(), nullptr));
  }
  void TearDown() override {
    RemoveDirectoryW((folder + L"\\sub").c_str());
    RemoveDirectoryW(folder.c_str());
  }
  static bool IsFile(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  static bool Create(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
  }
  std::wstring folder;
};

struct SameFileCase {
  const char* name;
  const wchar_t* file;  // the file both forms must make, below the folder
};

TEST_F(ShortAndLongPathTest, ANameMakesTheSameFileThroughTheLongFormAsThroughAShortPath) {
  const SameFileCase cases[] = {
      {"plain.bin", L"plain.bin"}, {"dot.", L"dot"},      {"space ", L"space"},    {"mixed. . ", L"mixed"},
      {"./here", L"here"},         {"sub//x", L"sub\\x"}, {"sub/./y.", L"sub\\y"}, {"sub\\z ", L"sub\\z"},
  };
  std::string folderBytes;
  for (wchar_t character : folder) folderBytes += static_cast<char>(character);  // the temporary folder is ASCII
  std::wstring folderLongPath;
  ASSERT_EQ(BuildFolderLongPath(folderBytes.c_str(), &folderLongPath), 0);
  for (const SameFileCase& sameCase : cases) {
    std::wstring expected = folder + L"\\" + sameCase.file;
    std::wstring shortPath;
    ASSERT_EQ(AppendWide(sameCase.name, strlen(sameCase.name), 1252, &shortPath), 0);
    ASSERT_TRUE(Create(folder + L"\\" + shortPath)) << sameCase.name;
    EXPECT_TRUE(IsFile(expected)) << "short path, " << sameCase.name;
    ASSERT_TRUE(DeleteFileW(expected.c_str())) << sameCase.name;

    std::wstring longPath;
    ASSERT_EQ(BuildFileLongPath(folderLongPath, sameCase.name, &longPath), 0);
    ASSERT_TRUE(Create(longPath)) << sameCase.name;
    EXPECT_TRUE(IsFile(expected)) << "long form, " << sameCase.name;
    DeleteFileW(expected.c_str());
  }
}

}  // namespace
