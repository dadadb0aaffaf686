// The one rule for showing a name on the console, the same in both programs and on every platform.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform_console.h"
#include "platform_names.h"

namespace {

const size_t kLongestShownName = 200;

// The code point of the whole UTF-8 character of `width` bytes at `bytes`.
uint32_t CodePointOf(const unsigned char* bytes, size_t width) {
  uint32_t value = width == 1 ? bytes[0] : bytes[0] & (0x7Fu >> width);
  for (size_t next = 1; next < width; ++next) value = value << 6 | (bytes[next] & 0x3Fu);
  return value;
}

struct CodePointRange {
  uint32_t first;
  uint32_t last;
};

// Characters that show nothing, or nothing of their own: format characters (the bidi marks, U+FEFF,
// U+200B) and the default ignorables (variation selectors, tags, the Hangul fillers that show as blanks).
const CodePointRange kInvisibleCharacters[] = {
#include "invisible_characters.inc"
};

bool ShowsNothing(uint32_t codePoint) {
  size_t low = 0;
  size_t high = sizeof kInvisibleCharacters / sizeof kInvisibleCharacters[0];
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (kInvisibleCharacters[middle].last < codePoint) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < sizeof kInvisibleCharacters / sizeof kInvisibleCharacters[0] &&
         kInvisibleCharacters[low].first <= codePoint;
}

// Characters that act on a terminal or a script rather than show, or show nothing: the C1 controls (CSI
// among them), the line and paragraph separators that end a line, and the invisible ones (among them the
// marks and overrides that reorder a line). A name holding them could move the cursor, hide the line
// above it, forge a line of its own, or read as another name.
bool ActsRatherThanShows(uint32_t codePoint) {
  return (codePoint >= 0x80 && codePoint <= 0x9F) || codePoint == 0x2028 || codePoint == 0x2029 ||
         ShowsNothing(codePoint);
}

// Writes `byteCount` bytes as \xNN each.
size_t EscapeBytes(const char* bytes, size_t byteCount, char* shown, size_t capacity) {
  size_t filled = 0;
  for (size_t index = 0; index < byteCount; ++index) {
    filled += static_cast<size_t>(
        snprintf(shown + filled, capacity - filled, "\\x%02X", static_cast<unsigned char>(bytes[index])));
  }
  return filled;
}

}  // namespace

void PrintShownName(const char* name, size_t nameLength, bool utf8) {
  size_t shownLength = utf8 ? Utf8CutBefore(name, nameLength, kLongestShownName)
                            : MemberNameCutBefore(name, nameLength, kLongestShownName);
  bool bytesAreUtf8 = utf8 || !UsesWindowsNames();  // on Windows a member name is the code page's
  char shown[kLongestShownName * 4 + 1];
  size_t filled = 0;
  for (size_t index = 0; index < shownLength; ++index) {
    unsigned char byte = static_cast<unsigned char>(name[index]);
    bool endingSpace = byte == ' ' && index + 1 == nameLength;
    size_t width = byte < 0x80    ? 1
                   : bytesAreUtf8 ? Utf8CharacterAt(name, shownLength, index)
                                  : MemberCharacterAt(name, shownLength, index);
    // A code page's two bytes are no UTF-8: read as such, ａ (82 81 in code page 932) would pass for a C1 control.
    bool acts = width > 1 && bytesAreUtf8 &&
                ActsRatherThanShows(CodePointOf(reinterpret_cast<const unsigned char*>(name) + index, width));
    if (byte < 0x20 || byte == 0x7F || endingSpace || width == 0 || acts) {
      size_t escaped = acts ? width : 1;
      filled += EscapeBytes(name + index, escaped, shown + filled, sizeof shown - filled);
      index += escaped - 1;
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
