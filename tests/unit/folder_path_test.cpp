/*
 * Checks how an archive's path becomes the path of its output folder. CutFolderPath copies the
 * path up to its last dot and gives its length, returning 1 if the path does not fit the buffer.
 * NamesOwnFolder takes that result and tells whether it names a folder apart from the archive and
 * the folders around it. The Windows flag decides whether a backslash separates components, both
 * there and in TrimmedLength and BaseName.
 */
#include <gtest/gtest.h>
#include <string>

#include "folder_paths.h"

namespace {

struct CutCase {
  const char* path;
  const char* folderPath;
};

TEST(CutFolderPath, CutsAtTheLastDotAnywhereInThePath) {
  const CutCase cases[] = {
      {"C:\\data\\stage1.one", "C:\\data\\stage1"},
      {"pack.old.one", "pack.old"},
      {"C:\\my.files\\pack", "C:\\my"},
      {"/tmp/a.b/c.one", "/tmp/a.b/c"},
      {"./x.one", "./x"},
      {"a.", "a"},
      {"pack", "pack"},    // no '.': the folder path names the archive itself
      {".pack", ".pack"},  // the only '.' is the first byte
      {"", ""},
  };
  for (const CutCase& cutCase : cases) {
    char pathBuffer[kPathBufferSize];
    // A length that no case expects, so that one left unwritten shows.
    size_t folderLength = 99;
    ASSERT_EQ(CutFolderPath(cutCase.path, pathBuffer, &folderLength), 0) << cutCase.path;
    EXPECT_STREQ(pathBuffer, cutCase.folderPath) << cutCase.path;
    EXPECT_EQ(folderLength, strlen(cutCase.folderPath)) << cutCase.path;
  }
}

TEST(CutFolderPath, RefusesAPathThatDoesNotFitTheBuffer) {
  char pathBuffer[kPathBufferSize + 16];
  pathBuffer[kPathBufferSize] = 'G';  // guard byte just past the buffer's end
  size_t folderLength = 0;
  // The closing 0 byte needs room as well: a path of kPathBufferSize - 1 bytes just fits, and one
  // of kPathBufferSize bytes is refused.
  std::string longest(kPathBufferSize - 1, 'p');
  EXPECT_EQ(CutFolderPath(longest.c_str(), pathBuffer, &folderLength), 0);
  EXPECT_EQ(folderLength, kPathBufferSize - 1);
  std::string tooLong(kPathBufferSize, 'p');
  EXPECT_EQ(CutFolderPath(tooLong.c_str(), pathBuffer, &folderLength), 1);
  EXPECT_EQ(pathBuffer[kPathBufferSize], 'G');
}

struct OwnFolderCase {
  const char* archivePath;
  bool windowsNames;
  bool namesOwnFolder;
};

// The cut must leave a folder of its own, as each platform reads its last component.
TEST(NamesOwnFolder, RefusesTheArchiveItselfAndTheFoldersAroundIt) {
  // The cut alone can produce these: "x/..one" becomes "x/.", the folder the archive lies in,
  // "x/.one" becomes "x/", the same folder, and "inner/..." becomes "inner/..", the folder above.
  const OwnFolderCase cases[] = {
      {"x/stage.one", false, true},    {"pack", false, false},  // the archive itself
      {"x/..one", false, false},       {"x\\..one", true, false},
      {"x\\..one", false, true},  // "\\" is a name byte on POSIX
      {"x/.one", false, false},        {"x\\.one", true, false},
      {"C:\\data\\.one", true, false}, {"inner/...", false, false},
      {"inner\\...", true, false},     {"a/. .one", true, false},  // Windows drops the trailing dots and spaces: "a/"
      {"a/. .one", false, true},
  };
  for (const OwnFolderCase& folderCase : cases) {
    char folderPath[kPathBufferSize];
    size_t folderLength = 0;
    ASSERT_EQ(CutFolderPath(folderCase.archivePath, folderPath, &folderLength), 0);
    EXPECT_EQ(NamesOwnFolder(folderCase.archivePath, folderPath, folderLength, folderCase.windowsNames),
              folderCase.namesOwnFolder)
        << folderCase.archivePath << (folderCase.windowsNames ? " under Windows rules" : "");
  }
}

TEST(TrimmedLength, DropsTrailingSeparatorsAsThePlatformReadsThem) {
  EXPECT_EQ(TrimmedLength("mod//", false), 3u);
  EXPECT_EQ(TrimmedLength("mod\\", false), 4u);
  EXPECT_EQ(TrimmedLength("mod\\/\\", true), 3u);
  // A path of separators alone trims to nothing, so callers must expect a length of 0.
  EXPECT_EQ(TrimmedLength("/", false), 0u);
  EXPECT_EQ(BaseName("a/b\\c.one", false), std::string("b\\c.one"));
  EXPECT_EQ(BaseName("a/b\\c.one", true), std::string("c.one"));
}

}  // namespace
