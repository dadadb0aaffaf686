// Paths for the wide Windows calls: the bytes read in their code pages, then the full long form.
#include "windows_paths.h"

#include "code_pages_windows.h"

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

// Windows' own clean-up of a path: GetFullPathNameW.
int FullPath(const std::wstring& path, std::wstring* full) {
  DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return 1;
  full->assign(needed, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), needed, &(*full)[0], nullptr);
  if (length == 0 || length >= needed) return 1;
  full->resize(length);
  return 0;
}

int FullLongForm(const std::wstring& path, std::wstring* longPath) {
  std::wstring full;
  if (FullPath(WithoutLongPrefix(path), &full) != 0) return 1;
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

int BuildLongPath(const char* path, std::wstring* longPath) {
  std::wstring given;
  if (AppendWide(path, strlen(path), CP_UTF8, &given) != 0) return 1;
  return FullLongForm(given, longPath);
}

int BuildParentLongPath(const std::wstring& longPath, std::wstring* parent) {
  std::wstring above = longPath;
  if (above.empty() || above.back() != L'\\') above += L'\\';
  return FullLongForm(above + L"..", parent);
}

int BuildFolderLongPath(const char* folderPath, std::wstring* folderLongPath) {
  if (BuildLongPath(folderPath, folderLongPath) != 0) return 1;
  if (folderLongPath->empty()) return 1;
  if (folderLongPath->back() != L'\\') *folderLongPath += L'\\';
  return 0;
}

namespace {

// The long form of `given`, the folder's long form with a name appended, checked to lie below the folder.
int BuildLongPathBelow(const std::wstring& folderLongPath, const std::wstring& given, std::wstring* longPath) {
  if (FullLongForm(given, longPath) != 0) return 1;
  // This holds for every code page, whatever the name rule saw in the bytes.
  if (longPath->size() <= folderLongPath.size() || longPath->compare(0, folderLongPath.size(), folderLongPath) != 0) {
    return 1;
  }
  return 0;
}

}  // namespace

int BuildFileLongPath(const std::wstring& folderLongPath, const char* name, std::wstring* longPath) {
  std::wstring given = folderLongPath;
  if (AppendWide(name, strlen(name), CP_UTF8, &given) != 0) return 1;
  return BuildLongPathBelow(folderLongPath, given, longPath);
}

int BuildFileLongPathOfUnits(const std::wstring& folderLongPath, const wchar_t* units, size_t unitCount,
                             std::wstring* longPath) {
  std::wstring given = folderLongPath;
  given.append(units, unitCount);
  return BuildLongPathBelow(folderLongPath, given, longPath);
}

int ResolveWindowsFolderPath(const char* path, std::string* resolved) {
  std::wstring given;
  if (AppendWide(path, strlen(path), CP_UTF8, &given) != 0 || given.empty()) return 1;
  std::wstring full;
  if (FullPath(given, &full) != 0) return 1;
  if (!full.empty() && (full.back() == L'\\' || full.back() == L'/')) {
    std::wstring above;  // a root is its own parent
    if (FullPath(full + L"..", &above) != 0 || above == full) return 1;
    while (!full.empty() && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  }
  resolved->clear();
  return AppendInUtf8(full, resolved);
}
