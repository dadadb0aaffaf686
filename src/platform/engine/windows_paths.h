// Paths for the wide Windows calls, Windows build only. A path of the program's is UTF-8 (it comes from
// the wide command line; a member name is turned into UTF-8 by the name rules of names_windows.cpp
// first, which keep the UTF-16 form they made on the way for the file that is created). Every form is the full one,
// cleaned up as Windows cleans up any path (GetFullPathNameW: both separators, "." components, a trailing '.' of a
// component, trailing dots and spaces of the last), with
// "\\?\" or "\\?\UNC\" in front so that no length limit applies.
#pragma once

#include <cstddef>
#include <string>

// The long form of a path from the command line.
int BuildLongPath(const char* path, std::wstring* longPath);

// The long form of the folder above the one at `longPath`; a volume's root is its own parent.
int BuildParentLongPath(const std::wstring& longPath, std::wstring* parent);

// The long form of a folder that files go below, ending in "\": the folder path resolved as Windows
// resolves it (a drive's own current folder for "Y:"), made once for all of its files.
int BuildFolderLongPath(const char* folderPath, std::wstring* folderLongPath);

// The long form of the file `name` (UTF-8) below the folder whose long form is `folderLongPath`.
// Whatever Windows makes of the name, the file must still lie below the folder, or this fails.
int BuildFileLongPath(const std::wstring& folderLongPath, const char* name, std::wstring* longPath);
// The same for a name given in UTF-16 units, as they are.
int BuildFileLongPathOfUnits(const std::wstring& folderLongPath, const wchar_t* units, size_t unitCount,
                             std::wstring* longPath);

// The folder a path names, resolved as Windows resolves it, without trailing separators, in UTF-8;
// fails for a path that names no folder of its own (a volume's root).
int ResolveWindowsFolderPath(const char* path, std::string* resolved);
