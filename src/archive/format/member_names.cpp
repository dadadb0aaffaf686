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
  // The device is named by what stands before the first '.' or ':' ("con.txt", "NUL:").
  size_t baseLength = 0;
  while (baseLength < componentLength && component[baseLength] != '.' && component[baseLength] != ':') ++baseLength;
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

// A control character, or one of those Windows keeps for paths and wildcards.
bool HasCharacterWindowsRefuses(const char* name, size_t nameLength) {
  for (size_t index = 0; index < nameLength; ++index) {
    unsigned char character = static_cast<unsigned char>(name[index]);
    if (character < 0x20 || strchr("<>:\"|?*", character) != nullptr) return true;
  }
  return false;
}

bool HasLineEnd(const char* name, size_t nameLength) {
  return memchr(name, '\r', nameLength) != nullptr || memchr(name, '\n', nameLength) != nullptr;
}

}  // namespace

bool IsSeparator(char character, bool windowsNames) { return character == '/' || (windowsNames && character == '\\'); }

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
  if (namingComponents == 1 && SameLetters(lastComponent, comparedLength, kRecordName, true)) return kNameIsRecord;
  if (HasLineEnd(name, nameLength)) return kNameHasLineEnd;
  if (windowsNames && HasCharacterWindowsRefuses(name, nameLength)) return kNameNotForWindows;
  return kNameSafe;
}

const char* RefusedNameText(NameVerdict verdict) {
  switch (verdict) {
    case kNameLeavesFolder:
      return "it would leave the folder";
    case kNameIsDevice:
      return "a Windows device name";
    case kNameIsOrderList:
      return "it names the order list";
    case kNameIsRecord:
      return "it names the extractor's record";
    case kNameHasLineEnd:
      return "its name holds a line end";
    case kNameNotForWindows:
      return "Windows cannot hold this name";
    case kNameSafe:
    case kNameEmpty:
      break;
  }
  return nullptr;
}

namespace {

// Whether one component is in 8.3 form with a "~".
bool IsShortNameForm(const char* component, size_t length) {
  const char* dot = static_cast<const char*>(memchr(component, '.', length));
  size_t baseLength = dot != nullptr ? static_cast<size_t>(dot - component) : length;
  size_t extensionLength = dot != nullptr ? length - baseLength - 1 : 0;
  bool oneDot = dot == nullptr || memchr(dot + 1, '.', extensionLength) == nullptr;
  return oneDot && baseLength >= 1 && baseLength <= 8 && extensionLength <= 3 &&
         memchr(component, '~', length) != nullptr;
}

}  // namespace

bool MayHoldShortName(const char* name, size_t nameLength, bool windowsNames) {
  if (memchr(name, '~', nameLength) == nullptr) return false;  // most names: one pass, no component read
  size_t componentStart = 0;
  for (size_t position = 0; position <= nameLength; ++position) {
    if (position < nameLength && !IsSeparator(name[position], windowsNames)) continue;
    if (IsShortNameForm(name + componentStart, position - componentStart)) return true;
    componentStart = position + 1;
  }
  return false;
}

size_t FileNameKey(const char* name, size_t nameLength, bool windowsNames, char* key) {
  size_t filled = 0;
  size_t componentStart = 0;
  for (size_t position = 0; position <= nameLength; ++position) {
    if (position < nameLength && !IsSeparator(name[position], windowsNames)) continue;
    size_t componentLength = position - componentStart;
    if (windowsNames) componentLength = WithoutTrailingDotsAndSpaces(name + componentStart, componentLength);
    if (NamesSomething(name + componentStart, componentLength)) {
      if (filled > 0) key[filled++] = '/';
      memcpy(key + filled, name + componentStart, componentLength);
      filled += componentLength;
    }
    componentStart = position + 1;
  }
  key[filled] = 0;
  return filled;
}

uint64_t KeyHash(const char* key) {
  uint64_t hash = 0xCBF29CE484222325u;
  for (const char* byte = key; *byte != 0; ++byte) {
    hash = (hash ^ static_cast<unsigned char>(*byte)) * 0x100000001B3u;
  }
  return hash;
}

namespace {

// The capital of a two-byte character's code point (U+0080 to U+07FF), or the code point itself where
// it has none of the same length.
uint32_t CapitalOf(uint32_t point) {
  bool latinOne = point >= 0xE0 && point <= 0xFE && point != 0xF7;
  bool greek = (point >= 0x3B1 && point <= 0x3CB && point != 0x3C2);
  bool cyrillic = point >= 0x430 && point <= 0x44F;
  if (latinOne || greek || cyrillic) return point - 0x20;
  if (point == 0xFF) return 0x178;
  if (point == 0x3C2) return 0x3A3;  // the final sigma
  if (point >= 0x450 && point <= 0x45F) return point - 0x50;
  // Latin Extended-A and Cyrillic's pairs: a capital, then its small letter.
  bool oddSmall = (point >= 0x100 && point <= 0x137) || (point >= 0x14A && point <= 0x177) ||
                  (point >= 0x460 && point <= 0x481) || (point >= 0x48A && point <= 0x4BF);
  bool evenSmall = (point >= 0x139 && point <= 0x148) || (point >= 0x179 && point <= 0x17E);
  if ((oddSmall && point % 2 == 1) || (evenSmall && point % 2 == 0)) return point - 1;
  return point;
}

}  // namespace

void FoldLetterCase(char* key, size_t keyLength) {
  for (size_t position = 0; position < keyLength; ++position) {
    unsigned char lead = static_cast<unsigned char>(key[position]);
    if (lead >= 'a' && lead <= 'z') {
      key[position] = static_cast<char>(lead - ('a' - 'A'));
      continue;
    }
    unsigned char trail = position + 1 < keyLength ? static_cast<unsigned char>(key[position + 1]) : 0;
    if ((lead & 0xE0) != 0xC0 || (trail & 0xC0) != 0x80) continue;
    uint32_t capital = CapitalOf(static_cast<uint32_t>(lead & 0x1F) << 6 | (trail & 0x3F));
    key[position] = static_cast<char>(0xC0 | capital >> 6);
    key[position + 1] = static_cast<char>(0x80 | (capital & 0x3F));
    ++position;
  }
}

bool IsFolderName(const char* component, size_t componentLength, bool windowsNames) {
  if (windowsNames) return WithoutTrailingDotsAndSpaces(component, componentLength) > 0;
  bool isParent = componentLength == 2 && component[0] == '.' && component[1] == '.';
  return NamesSomething(component, componentLength) && !isParent;
}
