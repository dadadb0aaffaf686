// A name in the packer's lines, shown so that a person can read it.

#include "pack_fixture.h"

namespace {

const std::string kNotThere = " is in 00_OrderList.txt but not in the folder (nor in f.one)";

struct ShownNameCase {
  std::string listed;
  std::string line;
};

// A name in the packer's line is shown so that a person can read it, whatever bytes the list holds.
TEST_F(PackTest, ANameInALineIsShownSoAPersonCanReadIt) {
  const std::string longName(300, 'n');
  // No Windows name holds a control character, so there the rule refuses those names first.
  const std::string controlRefused = gProgramUnderTest.windows ? " may not be packed" : kNotThere;
  const ShownNameCase cases[] = {
      {"a\x1B[2Jb", "Error: a\\x1B[2Jb" + controlRefused},  // an escape sequence that would clear the screen
      {"a\rb", "Error: a\\x0Db may not be packed"},         // no member may hold a line end
      {"tab\there\x7F", "Error: tab\\x09here\\x7F" + controlRefused},
      {"b.txt ", "Error: b.txt\\x20" + kNotThere},  // a space at the end, which nobody could see
      {"in between.txt", "Error: in between.txt" + kNotThere},
      // A name that ends in a character beyond ASCII: a Latin-1 byte on POSIX, the code page's é on Windows.
      {"caf\xE9", gProgramUnderTest.windows ? "Error: caf\xC3\xA9" + kNotThere : "Error: caf\\xE9" + kNotThere},
      {longName, "Error: " + longName.substr(0, 200) + "... is longer than 56 bytes"},
  };
  for (const ShownNameCase& nameCase : cases) {
    std::filesystem::remove_all(scratch);
    Put("f/00_OrderList.txt", nameCase.listed + "\r\n");
    EXPECT_EQ(Pack({"f"}, false).standardOutput, PackerConsole({{"f", nameCase.line}})) << nameCase.line;
  }
}

// Where a listed name's bytes are UTF-8 (on POSIX), a character beyond ASCII is shown as itself, and a
// long name is cut at a character's end.
TEST_F(PackTest, ANameBeyondAsciiInALineIsShownAsItsCharacters) {
  SKIP_ON_WINDOWS(
      "a listed name is read in the code page there, where C3 and A9 are two characters of their own; "
      "CodePageTest.ALongListedNameIsCutAtACharactersEnd cuts one in a double-byte code page");
  const ShownNameCase cases[] = {
      {"caf\xC3\xA9.txt", "Error: caf\xC3\xA9.txt" + kNotThere},
      {"caf\xE9.txt", "Error: caf\\xE9.txt" + kNotThere},             // a Latin-1 byte, no part of a UTF-8 character
      {"half\xE3\x82.txt", "Error: half\\xE3\\x82.txt" + kNotThere},  // a character cut short
      {std::string(199, 'e') + "\xC3\xA9xyz", "Error: " + std::string(199, 'e') + "... is longer than 56 bytes"},
  };
  for (const ShownNameCase& nameCase : cases) {
    std::filesystem::remove_all(scratch);
    Put("f/00_OrderList.txt", nameCase.listed + "\r\n");
    EXPECT_EQ(Pack({"f"}, false).standardOutput, PackerConsole({{"f", nameCase.line}})) << nameCase.line;
  }
}

// Characters that are valid UTF-8 but act on a terminal or a script (a C1 control, CSI among them, a bidi
// override or mark, a line or paragraph separator) are shown as their bytes, so that a file's name can
// neither move the cursor, reorder the line nor end it; a character that only shows stays itself.
TEST_F(PackTest, ANameThatWouldActOnTheTerminalIsShownAsItsBytes) {
  const ShownNameCase cases[] = {
      {"a\xC2\x9B"
       "2Kb",
       "a\\xC2\\x9B2Kb"},  // CSI, which erases a line on a terminal that acts on C1
      {"a\xC2\x85"
       "b",
       "a\\xC2\\x85b"},  // NEL
      {"txt.\xE2\x80\xAE"
       "exe",
       "txt.\\xE2\\x80\\xAEexe"},  // right-to-left override
      {"a\xE2\x80\xA8"
       "b",
       "a\\xE2\\x80\\xA8b"},  // line separator
      {"a\xC2\x9F"
       "b\xE2\x80\xA9",
       "a\\xC2\\x9Fb\\xE2\\x80\\xA9"},  // the last C1 control, the paragraph separator
      {"a\xE2\x81\xA9"
       "b",
       "a\\xE2\\x81\\xA9b"},  // the last isolate's end
      {"a\xE2\x81\xA6"
       "b\xE2\x80\x8F",
       "a\\xE2\\x81\\xA6b\\xE2\\x80\\x8F"},  // isolate, right-to-left mark
      {"\xEF\xBB\xBF"
       "a\xE2\x80\x8B"
       "b",
       "\\xEF\\xBB\\xBFa\\xE2\\x80\\x8Bb"},  // a byte-order mark and a zero-width space, which show nothing
      {"a\xE3\x85\xA4"
       "b\xEF\xB8\x8F",
       "a\\xE3\\x85\\xA4b\\xEF\\xB8\\x8F"},  // a Hangul filler, which shows as a blank; a variation selector
      {"a\xF3\xA0\x80\x81"
       "b\xC2\xAD",
       "a\\xF3\\xA0\\x80\\x81b\\xC2\\xAD"},  // a tag, a soft hyphen
      {"caf\xC3\xA9\xE2\x80\x94"
       "x",
       "caf\xC3\xA9\xE2\x80\x94x"},  // an accent and a dash only show
  };
  for (const ShownNameCase& nameCase : cases) {
    std::filesystem::remove_all(scratch);
    Put("f/00_OrderList.txt", "a.txt\r\n");
    Put("f/a.txt", "alpha");
    Put("f/" + nameCase.listed, "new");
    EXPECT_EQ(Pack({"f"}, true).standardOutput,
              PackerConsole({{"f", Wrote("f.one", 1) + "\n    Not in 00_OrderList.txt, so not packed: " +
                                       nameCase.line + "\n    " + PackThemToo("f")}}))
        << nameCase.line;
  }
}

}  // namespace
