#include "member_names.h"

#include <cctype>
#include <cstring>

#include "order_list.h"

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

// "COM" and "LPT" with a digit 1 to 9, or with a superscript 1, 2 or 3 (bytes B9, B2, B3 in the
// Western code page, C2 B9 and so on in UTF-8), which Windows takes for the same ports.
bool IsPortNumber(const char* text, size_t textLength) {
  if (textLength == 2 && static_cast<unsigned char>(text[0]) == 0xC2) return IsPortNumber(text + 1, 1);
  if (textLength != 1) return false;
  unsigned char number = static_cast<unsigned char>(text[0]);
  return (number >= '1' && number <= '9') || number == 0xB9 || number == 0xB2 || number == 0xB3;
}

bool IsDeviceName(const char* component, size_t componentLength) {
  static const char* const kDeviceNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  static const char* const kPortNames[] = {"COM", "LPT"};
  const void* firstDot = memchr(component, '.', componentLength);
  size_t baseLength =
      firstDot != nullptr ? static_cast<size_t>(static_cast<const char*>(firstDot) - component) : componentLength;
  while (baseLength > 0 && component[baseLength - 1] == ' ') --baseLength;
  for (const char* deviceName : kDeviceNames) {
    if (SameLetters(component, baseLength, deviceName, true)) return true;
  }
  for (const char* portName : kPortNames) {
    if (baseLength > 3 && SameLetters(component, 3, portName, true) && IsPortNumber(component + 3, baseLength - 3)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsSeparator(char character, bool windowsNames) { return character == '/' || (windowsNames && character == '\\'); }

NameVerdict JudgeMemberName(const char* name, size_t nameLength, bool windowsNames) {
  if (nameLength == 0) return kNameEmpty;
  if (memchr(name, '\r', nameLength) != nullptr || memchr(name, '\n', nameLength) != nullptr) return kNameHasLineEnd;
  if (StartsOutsideFolder(name, nameLength)) return kNameLeavesFolder;
  if (windowsNames && memchr(name, ':', nameLength) != nullptr) return kNameHasColon;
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
    bool endsComponent = IsSeparator(character, windowsNames);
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
  if (!NamesSomething(lastComponent, lastLength)) return kNameEmpty;  // a folder, not a file
  if (windowsNames && IsDeviceName(lastComponent, lastLength)) return kNameIsDevice;
  // Letter case is ignored on every platform: any build may write to a volume that ignores it.
  size_t comparedLength = windowsNames ? WithoutTrailingDotsAndSpaces(lastComponent, lastLength) : lastLength;
  if (namingComponents == 1 && SameLetters(lastComponent, comparedLength, kOrderListName, true)) {
    return kNameIsOrderList;
  }
  return kNameSafe;
}

bool IsFolderName(const char* component, size_t componentLength, bool windowsNames) {
  if (windowsNames) return WithoutTrailingDotsAndSpaces(component, componentLength) > 0;
  bool isParent = componentLength == 2 && component[0] == '.' && component[1] == '.';
  return NamesSomething(component, componentLength) && !isParent;
}
