// The one rule for showing a name on the console, the same in both programs and on every platform.
#include <cstdio>
#include <cstring>

#include "platform_console.h"
#include "platform_names.h"

namespace {

const size_t kLongestShownName = 200;

// How many bytes of the whole UTF-8 character that starts at `name[index]`, within `length`; 0 where
// none starts there (a stray byte, an overlong form, a surrogate, or past U+10FFFF).
size_t Utf8CharacterAt(const char* name, size_t length, size_t index) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name) + index;
  size_t width = bytes[0] < 0x80                        ? 1
                 : bytes[0] >= 0xC2 && bytes[0] <= 0xDF ? 2
                 : bytes[0] >= 0xE0 && bytes[0] <= 0xEF ? 3
                 : bytes[0] >= 0xF0 && bytes[0] <= 0xF4 ? 4
                                                        : 0;
  if (width == 0 || index + width > length) return 0;
  for (size_t next = 1; next < width; ++next) {
    if ((bytes[next] & 0xC0) != 0x80) return 0;
  }
  if (width == 3 && bytes[0] == 0xE0 && bytes[1] < 0xA0) return 0;   // overlong
  if (width == 3 && bytes[0] == 0xED && bytes[1] >= 0xA0) return 0;  // a surrogate
  if (width == 4 && bytes[0] == 0xF0 && bytes[1] < 0x90) return 0;   // overlong
  if (width == 4 && bytes[0] == 0xF4 && bytes[1] >= 0x90) return 0;  // past U+10FFFF
  return width;
}

}  // namespace

void PrintShownName(const char* name, size_t nameLength, bool utf8) {
  size_t shownLength = utf8 ? Utf8CutBefore(name, nameLength, kLongestShownName)
                            : MemberNameCutBefore(name, nameLength, kLongestShownName);
  bool bytesAreUtf8 = !UsesWindowsNames();  // on Windows a member name is the code page's
  char shown[kLongestShownName * 4 + 1];
  size_t filled = 0;
  for (size_t index = 0; index < shownLength; ++index) {
    unsigned char byte = static_cast<unsigned char>(name[index]);
    bool endingSpace = byte == ' ' && index + 1 == nameLength;
    size_t width = bytesAreUtf8 && byte >= 0x80 ? Utf8CharacterAt(name, shownLength, index) : 1;
    if (byte < 0x20 || byte == 0x7F || endingSpace || width == 0) {
      filled += static_cast<size_t>(snprintf(shown + filled, sizeof shown - filled, "\\x%02X", byte));
      continue;
    }
    memcpy(shown + filled, name + index, width);
    filled += width;
    index += width - 1;
  }
  shown[filled] = 0;
  if (utf8) {
    PrintPath(shown);  // on a Windows console in its own characters
  } else {
    PrintMemberName(shown, filled);
  }
  if (shownLength < nameLength) fputs("...", stdout);
}
