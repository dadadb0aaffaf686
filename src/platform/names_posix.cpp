// Names on POSIX: a member name's bytes are the file name's, unchanged, and UTF-8 is what they are read
// as where a person reads them.
#include <cstring>

#include "platform_names.h"

bool UsesWindowsNames() { return false; }

int MemberNameToFileName(const char* name, size_t nameLength, char* fileName, size_t capacity, SystemName* systemName) {
  if (systemName != nullptr) systemName->made = false;
  if (nameLength >= capacity) return 1;
  memcpy(fileName, name, nameLength);
  fileName[nameLength] = 0;
  return 0;
}

int FileNameToMemberName(const char* fileName, char* name, size_t capacity, size_t* nameLength) {
  size_t length = strlen(fileName);
  if (length > capacity) return 1;
  memcpy(name, fileName, length);
  *nameLength = length;
  return 0;
}

size_t MemberCharacterAt(const char*, size_t, size_t) { return 1; }

size_t MemberNameCutBefore(const char* name, size_t nameLength, size_t limit) {
  return Utf8CutBefore(name, nameLength, limit);
}

size_t SpellAsTheSystemCompares(char*, size_t keyLength, size_t) { return keyLength; }

int SpellSystemNameAsCompared(const SystemName&, char*, size_t, size_t*) { return 1; }
