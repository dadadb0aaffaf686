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

int BuildLongPath(const char* filePath, size_t namePosition, unsigned nameCodePage, std::wstring* longPath,
                  size_t* folderLength) {
  size_t pathLength = strlen(filePath);
  if (namePosition > pathLength) return 1;
  std::wstring given;
  if (AppendWide(filePath, namePosition, CP_UTF8, &given) != 0) return 1;
  size_t givenFolderLength = given.size();
  if (AppendWide(filePath + namePosition, pathLength - namePosition, nameCodePage, &given) != 0) return 1;
  if (FullLongForm(given, longPath) != 0) return 1;
  if (folderLength == nullptr) return 0;
  // Whatever Windows made of the name, the file must still lie below the folder: this holds for every
  // code page, whatever the name rule saw in the bytes.
  std::wstring folder;
  if (FullLongForm(given.substr(0, givenFolderLength), &folder) != 0) return 1;
  if (folder.empty() || folder.back() != L'\\') return 1;
  if (longPath->size() <= folder.size() || longPath->compare(0, folder.size(), folder) != 0) return 1;
  *folderLength = folder.size();
  return 0;
}
