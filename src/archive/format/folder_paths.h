// Paths as both programs build them: a folder path in a buffer of 1024 bytes, with a file name below it.
// Pure: the platform's own rules come in as a flag.
#pragma once

#include <cstddef>

const size_t kPathBufferSize = 1024;

// Whether the folder path, "/", a name of `nameLength` bytes and the closing 0 fit the path buffer.
bool FitsPathBuffer(size_t folderLength, size_t nameLength);

// Copies `path` into `folderPath` (kPathBufferSize bytes) and cuts it at its last '.', unless that is its
// first byte, leaving the output folder's path. Fails when the path does not fit.
int CutFolderPath(const char* path, char* folderPath, size_t* folderLength);

// Whether the cut left a folder of its own: not the archive itself (a path without a '.'), and not a last
// component that the system reads as the folder above or the one the archive lies in.
bool NamesOwnFolder(const char* archivePath, const char* folderPath, size_t folderLength, bool windowsNames);

// The length of a folder path the user gave, without its trailing separators.
size_t TrimmedLength(const char* givenPath, bool windowsNames);

// The last component of a path.
const char* BaseName(const char* path, bool windowsNames);
