// Archive paths as users have them: any script, any depth. And member names, which must make the same
// files below a long folder path as below a short one.
#include "extractor_fixture.h"

namespace {

// A relative folder path of about `byteCount` bytes, of components that are not ASCII.
std::string DeepFolder(size_t byteCount) {
  const std::string component =
      "\xE9\x95\xB7\xE3\x81\x84\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80_"
      "\xC3\xA9t\xC3\xA9_";  // "長いフォルダ_été_"
  std::string folder;
  while (folder.size() + component.size() + 1 < byteCount) folder += component + "/";
  return folder + std::string(byteCount - folder.size(), 'd');
}

// The scratch tree as it is, with `folder` added below `prefix`.
Tree_t WithFolder(Tree_t tree, const std::string& prefix, const Tree_t& folder) {
  tree[prefix] = "folder";
  for (const auto& entry : folder) tree[prefix + "/" + entry.first] = entry.second;
  return tree;
}

TEST_F(ExtractorTest, ArchivePathsInAnyScriptAndOfAnyLengthAreExtractedBesideTheArchive) {
  const std::string archive = BuildArchive({{"a.txt", "alpha"}, {"sub_b", "beta"}});
  const Tree_t folder = {
      {"00_OrderList.txt", File("a.txt\r\nsub_b\r\n")}, {"a.txt", File("alpha")}, {"sub_b", File("beta")}};
  const std::string paths[] = {
      "\xE3\x82\xB9\xE3\x83\x86\xE3\x83\xBC\xE3\x82\xB8.one",  // Japanese: "ステージ.one"
      "\xD0\x9F\xD1\x83\xD1\x82\xD1\x8C.one",                  // Cyrillic: "Путь.one"
      "\xF0\x9F\x8E\xAE stage.one",                            // an emoji outside the Basic Multilingual Plane
      "caf\xC3\xA9.one",                                       // accented Latin, inside the ANSI code page
      "Ordner_\xC3\xBC/\xE3\x82\xB9\xE3\x83\x86/x.one",        // such characters in the folders above
      DeepFolder(296) + ".one",                                // past Windows' 260 characters
      DeepFolder(996) + ".one",                                // near the 1024-byte path buffer
  };
  for (const std::string& path : paths) {
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    Put(path, archive);
    Tree_t before = Tree();

    RunOutcome outcome = Run({path});

    std::string folderPath = path.substr(0, path.size() - 4);
    EXPECT_EQ(outcome.standardOutput, ExpectedConsole({{path, ""}})) << path;
    EXPECT_EQ(Tree(), WithFolder(before, folderPath, folder)) << path;
  }
}

struct MemberNameCase {
  std::string name;
  const char* posixFile;    // the file it makes below the output folder, or null for none
  const char* windowsFile;  // the same on Windows
  const char* reason;       // why it makes none, where it makes none
};

TEST_F(ExtractorTest, MemberNamesMakeTheSameFilesBelowALongFolderAsBelowAShortOne) {
  const MemberNameCase cases[] = {
      {"plain.bin", "plain.bin", "plain.bin", ""},
      {"dot.", "dot.", "dot", ""},  // Windows drops trailing dots and spaces
      {"space ", "space ", "space", ""},
      {"mixed. . ", "mixed. . ", "mixed", ""},
      {"./here", "here", "here", ""},
      {"sub//x", "sub/x", "sub/x", ""},
      {"sub/./y", "sub/y", "sub/y", ""},
      {"sub\\w", "sub\\w", "sub/w", ""},
      {"nosub/z", nullptr, nullptr, "its folder does not exist"},
      {"..", nullptr, nullptr, "it would leave the folder"},
      {"../up", nullptr, nullptr, "it would leave the folder"},
      {".. /up", nullptr, nullptr, "it would leave the folder"},
      {".../up", nullptr, nullptr, "it would leave the folder"},
      {"sub/../../up", nullptr, nullptr, "it would leave the folder"},
      {"CON", "CON", nullptr, "a Windows device name"},
      {"con.txt", "con.txt", nullptr, "a Windows device name"},
      {"ab:c", "ab:c", nullptr, "Windows cannot hold this name"},  // on Windows the data stream "c" of "ab"
      {"NUL:", "NUL:", nullptr, "a Windows device name"},
      {"COM\xB9", "COM\xB9", nullptr, "a Windows device name"},  // COM with a superscript 1 in the Western code page
      {"LPT\xB2.txt", "LPT\xB2.txt", nullptr, "a Windows device name"},
  };
  std::vector<MemberSpec> members;
  std::string orderList;
  Tree_t expected = {{"sub", "folder"}};
  std::vector<std::pair<std::string, std::string>> notWritten;
  for (const MemberNameCase& nameCase : cases) {
    members.push_back({nameCase.name, "from " + nameCase.name});
    orderList += nameCase.name + "\r\n";
    const char* file = gProgramUnderTest.windows ? nameCase.windowsFile : nameCase.posixFile;
    if (file != nullptr) expected[file] = File("from " + nameCase.name);
    if (file == nullptr) notWritten.push_back({nameCase.name, nameCase.reason});
  }
  expected["00_OrderList.txt"] = File(orderList);
  const std::string archive = BuildArchive(members);

  for (const std::string& folderAbove : {std::string("s"), DeepFolder(700)}) {
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    const std::string path = folderAbove + "/x.one";
    Put(path, archive);
    PutFolder(folderAbove + "/x/sub");
    Tree_t before = Tree();

    RunOutcome outcome = Run({path});

    std::vector<std::string> lines = NotWrittenLines(notWritten, members.size());
    lines.push_back("To write them, make these folders in x and unpack again: nosub");
    EXPECT_EQ(outcome.standardOutput, ExpectedConsoleLines({{path, lines}})) << folderAbove.size() << "-byte folder";
    EXPECT_EQ(Folder(folderAbove + "/x"), expected) << folderAbove.size() << "-byte folder";
    EXPECT_EQ(Tree(), WithFolder(before, folderAbove + "/x", expected)) << folderAbove.size() << "-byte folder";
  }
}

}  // namespace
