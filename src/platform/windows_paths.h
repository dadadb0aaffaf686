// Paths for the wide Windows calls, Windows build only. A path of the program's is UTF-8 up to
// `namePosition` (it comes from the wide command line) and, after it, a member name's bytes from the
// archive, read in `nameCodePage` as the ANSI file calls read them (CP_ACP), so that a member keeps the
// name it has always had.
#pragma once

#include <cstddef>
#include <string>

// Appends `byteCount` bytes read in `codePage` to `wide`; fails on bytes the code page cannot read.
int AppendWide(const char* bytes, size_t byteCount, unsigned codePage, std::wstring* wide);

// The path's full form, cleaned up as Windows cleans up any path (GetFullPathNameW: both separators,
// "." components, a trailing '.' of a component, trailing dots and spaces of the last), with "\\?\" or
// "\\?\UNC\" in front so that no length limit applies. With `folderLength` given, the first
// `namePosition` bytes are a folder ending in a separator: the path must lie below that folder's own long
// form, whose length (up to and including its last "\") `folderLength` gets.
int BuildLongPath(const char* filePath, size_t namePosition, unsigned nameCodePage, std::wstring* longPath,
                  size_t* folderLength);
