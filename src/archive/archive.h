// Unpacking one ".one" archive into a folder beside it.
#pragma once

#include <cstdint>

// Loads the archive at `path` and writes its members and "00_OrderList.txt" into the folder named after
// the path less its extension. Reports its own failures as "    Error: ..." lines on standard output.
void ExtractFile(const char* path);

// Replaces `buffer` (of `length` bytes) by a block of `newLength` + 1 bytes, keeping the old contents as
// far as they fit. On failure shows a warning box, returns 1 once it is closed, and leaves both unchanged.
int AllocChar(char*& buffer, int32_t& length, int32_t newLength);

// Releases a buffer obtained through AllocChar and leaves it empty.
void FreeChar(char*& buffer, int32_t& length);
