// Paths for the wide Windows calls: the bytes read in their code pages, then the full long form.
#include "windows_paths.h"

#include <cstring>
#include <windows.h>

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* start) { return text.compare(0, wcslen(start), start) == 0; }

// A path that already names the system's own namespace is brought back to the ordinary form first, so
// that it is cleaned up like any other path and then given the prefix once.
std::wstring WithoutLongPrefix(const std::wstring& path) {
  if (StartsWith(path, L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
  if (StartsWith(path, L"\\\\?\\")) return path.substr(4);
  return path;
}

int FullLongForm(const std::wstring& path, std::wstring* longPath) {
  std::wstring given = WithoutLongPrefix(path);
  DWORD needed = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return 1;
  std::wstring full(needed, L'\0');
  DWORD length = GetFullPathNameW(given.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) return 1;
  full.resize(length);
  if (StartsWith(full, L"\\\\.\\") || StartsWith(full, L"\\\\?\\")) {
    *longPath = full;  // a device's path, which the prefix would not make longer
  } else if (StartsWith(full, L"\\\\")) {
    *longPath = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    *longPath = L"\\\\?\\" + full;
  }
  return 0;
}

}  // namespace

int AppendWide(const char* bytes, size_t byteCount, unsigned codePage, std::wstring* wide) {
  if (byteCount == 0) return 0;
  if (byteCount > INT_MAX) return 1;
  int byteLength = static_cast<int>(byteCount);
  int wideLength = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, byteLength, nullptr, 0);
  if (wideLength <= 0) return 1;
  size_t start = wide->size();
  wide->resize(start + static_cast<size_t>(wideLength));
  if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, byteLength, &(*wide)[start], wideLength) !=
      wideLength) {
    wide->resize(start);
    return 1;
  }
  return 0;
}

int BuildLongPath(const char* path, std::wstring* longPath) {
  std::wstring given;
  if (AppendWide(path, strlen(path), CP_UTF8, &given) != 0) return 1;
  return FullLongForm(given, longPath);
}

int BuildFolderLongPath(const char* folderPath, std::wstring* folderLongPath) {
  std::wstring given;
  if (AppendWide(folderPath, strlen(folderPath), CP_UTF8, &given) != 0) return 1;
  given += L'/';
  if (FullLongForm(given, folderLongPath) != 0) return 1;
  return folderLongPath->empty() || folderLongPath->back() != L'\\' ? 1 : 0;
}

int BuildFileLongPath(const std::wstring& folderLongPath, const char* name, unsigned nameCodePage,
                      std::wstring* longPath) {
  std::wstring given = folderLongPath;
  if (AppendWide(name, strlen(name), nameCodePage, &given) != 0) return 1;
  if (FullLongForm(given, longPath) != 0) return 1;
  // This holds for every code page, whatever the name rule saw in the bytes.
  if (longPath->size() <= folderLongPath.size() || longPath->compare(0, folderLongPath.size(), folderLongPath) != 0) {
    return 1;
  }
  return 0;
}
