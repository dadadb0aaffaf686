// Paths for the wide Windows calls, Windows build only. A path of the program's is UTF-8 (it comes from
// the wide command line); a member name's bytes come from the archive and are read in the code page the
// caller names, as the ANSI file calls read them (CP_ACP), so that a member keeps the name it has always
// had. Every form is the full one, cleaned up as Windows cleans up any path (GetFullPathNameW: both
// separators, "." components, a trailing '.' of a component, trailing dots and spaces of the last), with
// "\\?\" or "\\?\UNC\" in front so that no length limit applies.
#pragma once

#include <cstddef>
#include <string>

// Appends `byteCount` bytes read in `codePage` to `wide`; fails on bytes the code page cannot read.
int AppendWide(const char* bytes, size_t byteCount, unsigned codePage, std::wstring* wide);

// The long form of a path from the command line.
int BuildLongPath(const char* path, std::wstring* longPath);

// The long form of a folder that files go below, ending in "\": made once, for all of its files.
int BuildFolderLongPath(const char* folderPath, std::wstring* folderLongPath);

// The long form of the file `name` below the folder whose long form is `folderLongPath`. Whatever Windows
// makes of the name, the file must still lie below the folder, or this fails.
int BuildFileLongPath(const std::wstring& folderLongPath, const char* name, unsigned nameCodePage,
                      std::wstring* longPath);
