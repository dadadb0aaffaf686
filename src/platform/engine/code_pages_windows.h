// Text between the Windows code pages and UTF-16, Windows build only: the one place that converts names
// and paths (the console's own arguments and lines, which take Windows' stand-in for a lone surrogate
// rather than fail, convert in console_windows.cpp). A member name's bytes come from the archive and are read in the
// code page the caller names, as the ANSI file calls read them (CP_ACP), so that a member keeps the name it has always
// had; a path of the program's is UTF-8. No conversion guesses: where a code page has no character, the call fails.
#pragma once

#include <cstddef>
#include <string>

// Appends `byteCount` bytes read in `codePage` to `wide`; fails on bytes the code page cannot read.
int AppendWide(const char* bytes, size_t byteCount, unsigned codePage, std::wstring* wide);

// Appends `wide` in `codePage`; fails where the code page has no character for one of its own (no best
// fit, no default character: a name is never changed into another), or, for UTF-8, on a lone surrogate.
int AppendInCodePage(const std::wstring& wide, unsigned codePage, std::string* bytes);

// Appends wide text as UTF-8; fails on a lone surrogate.
int AppendInUtf8(const std::wstring& wide, std::string* utf8);

// Text in `codePage` as UTF-8, and back; each fails where the bytes cannot be read in the code page, or
// (back) where the code page has no character for one of the text's.
int CodePageToUtf8(const char* bytes, size_t byteCount, unsigned codePage, std::string* utf8);
int Utf8ToCodePage(const char* utf8, size_t byteCount, unsigned codePage, std::string* bytes);
