// Unpacking one ".one" archive into a folder beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Loads the archive at `path` and writes its members and "00_OrderList.txt" into the folder named after
// the path less its extension. Reports its own failures as "    Error: ..." lines on standard output.
void ExtractFile(const char* path);

// Replaces `buffer` (of `length` bytes) by a block of `newLength` + 1 bytes, keeping the old contents as
// far as they fit. On failure shows a warning box, returns 1 once it is closed, and leaves both unchanged.
int AllocChar(char*& buffer, int32_t& length, int32_t newLength);

// Releases a buffer obtained through AllocChar and leaves it empty.
void FreeChar(char*& buffer, int32_t& length);

enum LoadResult { kLoaded, kNotAnArchive, kTooLarge, kReadFailed, kOutOfMemory };

// Opens `path`, loads it into a new image and closes it. Fails with the image empty and the reason told
// on the console (or, for memory, in the warning box).
int LoadArchiveFile(const char* path, char*& image, int32_t& imageSize);

// Tests the magic of an open file and reads all of it into a new image. On anything but kLoaded the
// image stays empty. The caller closes the file.
LoadResult LoadArchiveImage(FILE* file, char*& image, int32_t& imageSize);

const size_t kPathBufferSize = 1024;

// Copies `path` into `pathBuffer` (kPathBufferSize bytes) and cuts it at its last '.', unless that is its
// first byte, leaving the output folder's path. Fails when the path does not fit.
int CutFolderPath(const char* path, char* pathBuffer, size_t* folderLength);

// The second half of ExtractFile: writes the members of a loaded image and frees it.
void ExtractImage(const char* path, char*& image, int32_t& imageSize);
