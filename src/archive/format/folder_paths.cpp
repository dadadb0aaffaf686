/*
 * Derives the output folder's path from an archive's path and measures paths against one fixed
 * buffer size. CutFolderPath fills in the folder path and its length, which NamesOwnFolder then
 * compares with the same archive path.
 */
#include "folder_paths.h"

#include <cstring>

#include "member_names.h"

bool FitsPathBuffer(size_t folderLength, size_t nameLength) {
  return folderLength + 1 + nameLength + 1 <= kPathBufferSize;
}

int CutFolderPath(const char* path, char* folderPath, size_t* folderLength) {
  size_t lastDot = 0;
  size_t position = 0;
  for (; path[position] != 0; ++position) {
    // One byte stays free for the closing 0, so the longest path that fits has 1023 bytes.
    if (position + 1 >= kPathBufferSize) return 1;
    folderPath[position] = path[position];
    if (path[position] == '.') lastDot = position;
  }
  folderPath[position] = 0;
  if (lastDot != 0) {
    folderPath[lastDot] = 0;
    position = lastDot;
  }
  *folderLength = position;
  return 0;
}

bool NamesOwnFolder(const char* archivePath, const char* folderPath, size_t folderLength, bool windowsNames) {
  // Nothing was cut when both paths end at the same place: "data" stays "data".
  if (archivePath[folderLength] == 0) return false;
  size_t componentStart = folderLength;
  while (componentStart > 0 && !IsSeparator(folderPath[componentStart - 1], windowsNames)) --componentStart;
  // "x/..one" is cut to "x/.", whose last component "." is refused here.
  return IsFolderName(folderPath + componentStart, folderLength - componentStart, windowsNames);
}

size_t TrimmedLength(const char* givenPath, bool windowsNames) {
  size_t length = strlen(givenPath);
  while (length > 0 && IsSeparator(givenPath[length - 1], windowsNames)) --length;
  return length;
}

const char* BaseName(const char* path, bool windowsNames) {
  const char* name = path;
  for (const char* position = path; *position != 0; ++position) {
    if (IsSeparator(*position, windowsNames)) name = position + 1;
  }
  return name;
}
