#include <gtest/gtest.h>
#include <string>

#include "archive.h"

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
  std::string longest(kPathBufferSize - 1, 'p');
  EXPECT_EQ(CutFolderPath(longest.c_str(), pathBuffer, &folderLength), 0);
  EXPECT_EQ(folderLength, kPathBufferSize - 1);
  std::string tooLong(kPathBufferSize, 'p');
  EXPECT_EQ(CutFolderPath(tooLong.c_str(), pathBuffer, &folderLength), 1);
  EXPECT_EQ(pathBuffer[kPathBufferSize], 'G');
}

}  // namespace
