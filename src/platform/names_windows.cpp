// Names on Windows: the system's code pages, the one place that converts text, and the name rules that
// read a member name in the ANSI code page, as Windows programs read it.
#include <climits>
#include <cstring>
#include <string>
#include <windows.h>

#include "code_pages_windows.h"
#include "platform_names.h"

// The system's own capital of a UTF-16 unit, by which it compares names letter case aside (ntdll's).
extern "C" WCHAR NTAPI RtlUpcaseUnicodeChar(WCHAR character);

// Converts in two passes: the first call only measures, the second fills the space added behind
// what `bytes` already holds. On failure `bytes` is left as it came. Empty input returns early,
// since the system call reports a length of 0 as an error.
int AppendInCodePage(const std::wstring& wide, unsigned codePage, std::string* bytes) {
  if (wide.empty()) return 0;
  // A UTF-16 unit takes at most three bytes in UTF-8, so this bound keeps the result's length
  // within an int.
  if (wide.size() > INT_MAX / 4) return 1;
  int wideLength = static_cast<int>(wide.size());
  BOOL usedDefault = FALSE;
  // A UTF-8 conversion takes no default-character pointer, so there a lone surrogate fails through
  // the flag. In other code pages a character without a form is reported through `usedDefault`,
  // and the flag keeps a mere lookalike from passing for it.
  DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL* defaultUsed = codePage == CP_UTF8 ? nullptr : &usedDefault;
  int byteLength = WideCharToMultiByte(codePage, flags, wide.c_str(), wideLength, nullptr, 0, nullptr, defaultUsed);
  if (byteLength <= 0 || usedDefault) return 1;
  size_t start = bytes->size();
  bytes->resize(start + static_cast<size_t>(byteLength));
  if (WideCharToMultiByte(codePage, flags, wide.c_str(), wideLength, &(*bytes)[start], byteLength, nullptr,
                          defaultUsed) != byteLength ||
      usedDefault) {
    bytes->resize(start);
    return 1;
  }
  return 0;
}

// Measures, then fills, as AppendInCodePage does; bytes that are invalid in `codePage` fail the
// call and leave `wide` as it came.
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

int CodePageToUtf8(const char* bytes, size_t byteCount, unsigned codePage, std::string* utf8) {
  std::wstring wide;
  if (AppendWide(bytes, byteCount, codePage, &wide) != 0) return 1;
  return AppendInCodePage(wide, CP_UTF8, utf8);
}

int Utf8ToCodePage(const char* utf8, size_t byteCount, unsigned codePage, std::string* bytes) {
  std::wstring wide;
  if (AppendWide(utf8, byteCount, CP_UTF8, &wide) != 0) return 1;
  return AppendInCodePage(wide, codePage, bytes);
}

int AppendInUtf8(const std::wstring& wide, std::string* utf8) { return AppendInCodePage(wide, CP_UTF8, utf8); }

bool UsesWindowsNames() { return true; }

// The name calls copy and cast between `units` and wchar_t, which holds only while both have the
// same size.
static_assert(sizeof(wchar_t) == sizeof(uint16_t), "a system name's units are UTF-16");

int MemberNameToFileName(const char* name, size_t nameLength, char* fileName, size_t capacity, SystemName* systemName) {
  if (systemName != nullptr) systemName->made = false;
  std::wstring wide;
  std::string utf8;
  if (AppendWide(name, nameLength, CP_ACP, &wide) != 0 || AppendInUtf8(wide, &utf8) != 0 || utf8.size() >= capacity) {
    return 1;
  }
  memcpy(fileName, utf8.c_str(), utf8.size() + 1);
  // A name too long for `units` still succeeds, with `made` left false. No 0 is stored after the
  // units; `unitCount` alone bounds them.
  if (systemName != nullptr && wide.size() < kSystemNameUnits) {
    memcpy(systemName->units, wide.data(), wide.size() * sizeof(wchar_t));
    systemName->unitCount = wide.size();
    systemName->made = true;
  }
  return 0;
}

// Writes no terminating 0, so the name may fill `capacity` exactly. A character that the ANSI code
// page lacks fails the call.
int FileNameToMemberName(const char* fileName, char* name, size_t capacity, size_t* nameLength) {
  std::string bytes;
  if (Utf8ToCodePage(fileName, strlen(fileName), CP_ACP, &bytes) != 0 || bytes.size() > capacity) return 1;
  memcpy(name, bytes.data(), bytes.size());
  *nameLength = bytes.size();
  return 0;
}

// Yields the character's width in bytes, or 0 where a lead byte ends the name or the bytes decode
// to nothing. `index` must lie below `nameLength`, as its byte is read first.
size_t MemberCharacterAt(const char* name, size_t nameLength, size_t index) {
  size_t width = IsDBCSLeadByte(static_cast<BYTE>(name[index])) ? 2 : 1;
  wchar_t wide[2];
  if (index + width > nameLength ||
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name + index, static_cast<int>(width), wide, 2) == 0) {
    return 0;
  }
  return width;
}

// Walks from the start, because a trail byte can have the value of a lead byte. With widths 1, 2,
// 2 and a limit of 4, the cut moves to 1, then 3, and stops there, as the next character would end
// at 5.
size_t MemberNameCutBefore(const char* name, size_t nameLength, size_t limit) {
  if (nameLength <= limit) return nameLength;
  size_t cut = 0;
  for (size_t position = 0; position < limit;) {
    size_t width = IsDBCSLeadByte(static_cast<BYTE>(name[position])) ? 2 : 1;
    if (position + width > limit) break;
    position += width;
    cut = position;
  }
  return cut;
}

namespace {

// The capitals of `wide` in UTF-8, into `spelled`; fails where they do not fit `capacity` bytes with a 0.
int SpellCapitals(std::wstring& wide, char* spelled, size_t capacity, size_t* spelledLength) {
  // Changes the caller's `wide` in place, unit for unit; the length in UTF-8 may still change, so
  // the fit is checked afterwards.
  for (wchar_t& unit : wide) unit = RtlUpcaseUnicodeChar(unit);
  std::string capitals;
  if (AppendInUtf8(wide, &capitals) != 0 || capitals.size() >= capacity) return 1;
  memcpy(spelled, capitals.c_str(), capitals.size() + 1);
  *spelledLength = capitals.size();
  return 0;
}

}  // namespace

// Rewrites `key` in place. SpellCapitals copies only once everything has succeeded, so on failure
// the key and its length stand unchanged.
size_t SpellAsTheSystemCompares(char* key, size_t keyLength, size_t capacity) {
  std::wstring wide;
  size_t spelledLength = 0;
  if (AppendWide(key, keyLength, CP_UTF8, &wide) != 0 || SpellCapitals(wide, key, capacity, &spelledLength) != 0) {
    return keyLength;
  }
  return spelledLength;
}

// Starts from the stored units, so nothing is decoded again, and capitalizes a copy, which leaves
// `systemName` as it was.
int SpellSystemNameAsCompared(const SystemName& systemName, char* spelled, size_t capacity, size_t* spelledLength) {
  if (!systemName.made) return 1;
  const wchar_t* units = reinterpret_cast<const wchar_t*>(systemName.units);
  std::wstring wide(units, units + systemName.unitCount);
  return SpellCapitals(wide, spelled, capacity, spelledLength);
}
