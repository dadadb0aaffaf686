#include "member_names.h"

#include <cctype>
#include <cstring>

namespace {

bool SameLetters(const char* text, size_t textLength, const char* word, bool ignoreCase) {
  if (textLength != strlen(word)) return false;
  for (size_t index = 0; index < textLength; ++index) {
    unsigned char left = static_cast<unsigned char>(text[index]);
    unsigned char right = static_cast<unsigned char>(word[index]);
    if (ignoreCase ? tolower(left) != tolower(right) : left != right) return false;
  }
  return true;
}

size_t WithoutTrailingDotsAndSpaces(const char* text, size_t textLength) {
  while (textLength > 0 && (text[textLength - 1] == '.' || text[textLength - 1] == ' ')) --textLength;
  return textLength;
}

// Windows drops trailing dots and spaces from a component, so ".. " and "..." mean "..". The same rule
// holds everywhere, so that an archive behaves alike on every platform.
bool IsParentComponent(const char* component, size_t componentLength) {
  return componentLength >= 2 && component[0] == '.' && component[1] == '.' &&
         WithoutTrailingDotsAndSpaces(component, componentLength) == 0;
}

// "." and empty components name nothing: "./a" and "a//" are the same file as "a".
bool NamesSomething(const char* component, size_t componentLength) {
  return componentLength != 0 && !(componentLength == 1 && component[0] == '.');
}

bool StartsOutsideFolder(const char* name, size_t nameLength) {
  if (name[0] == '/' || name[0] == '\\') return true;
  return nameLength >= 2 && isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

bool IsDeviceName(const char* component, size_t componentLength) {
  static const char* const kDeviceNames[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3",   "COM4",
                                             "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2",   "LPT3",
                                             "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "CONIN$", "CONOUT$"};
  const void* firstDot = memchr(component, '.', componentLength);
  size_t baseLength =
      firstDot != nullptr ? static_cast<size_t>(static_cast<const char*>(firstDot) - component) : componentLength;
  while (baseLength > 0 && component[baseLength - 1] == ' ') --baseLength;
  for (const char* deviceName : kDeviceNames) {
    if (SameLetters(component, baseLength, deviceName, true)) return true;
  }
  return false;
}

}  // namespace

NameVerdict JudgeMemberName(const char* name, size_t nameLength, bool windowsNames) {
  if (nameLength == 0) return kNameEmpty;
  if (StartsOutsideFolder(name, nameLength)) return kNameLeavesFolder;
  // One walk. Every "/" and "\" ends a piece, and no piece may be "..", so an archive is refused alike on
  // every platform. The platform's own separators end a component: the components that name something
  // tell whether the name comes down to the order list, and the last one is the file's own name.
  size_t pieceStart = 0;
  size_t componentStart = 0;
  size_t namingComponents = 0;
  size_t lastStart = 0;
  size_t lastLength = 0;
  for (size_t position = 0; position <= nameLength; ++position) {
    bool atEnd = position == nameLength;
    char character = atEnd ? '/' : name[position];
    bool endsComponent = character == '/' || (windowsNames && character == '\\');
    if (!endsComponent && character != '\\') continue;
    if (IsParentComponent(name + pieceStart, position - pieceStart)) return kNameLeavesFolder;
    pieceStart = position + 1;
    if (!endsComponent) continue;
    lastStart = componentStart;
    lastLength = position - componentStart;
    if (NamesSomething(name + lastStart, lastLength)) ++namingComponents;
    componentStart = position + 1;
  }
  const char* lastComponent = name + lastStart;
  if (windowsNames && IsDeviceName(lastComponent, lastLength)) return kNameIsDevice;
  size_t comparedLength = windowsNames ? WithoutTrailingDotsAndSpaces(lastComponent, lastLength) : lastLength;
  if (namingComponents == 1 && SameLetters(lastComponent, comparedLength, kOrderListName, windowsNames)) {
    return kNameIsOrderList;
  }
  return kNameSafe;
}
