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

// Text in `codePage` as UTF-8, and back; each fails where the bytes cannot be read in the code page, or
// (back) where the code page has no character for one of the text's.
int CodePageToUtf8(const char* bytes, size_t byteCount, unsigned codePage, std::string* utf8);
int Utf8ToCodePage(const char* utf8, size_t byteCount, unsigned codePage, std::string* bytes);

// Appends wide text as UTF-8; fails on a lone surrogate.
int AppendInUtf8(const std::wstring& wide, std::string* utf8);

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

// The folder a path names, resolved as Windows resolves it, without trailing separators, in UTF-8;
// fails for a path that names no folder of its own (a volume's root).
int ResolveFolderPath(const char* path, std::string* resolved);
