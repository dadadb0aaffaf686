// The part of the name rules that is the same on every platform.
#include "platform_names.h"

// Cuts and checks UTF-8 by its bit patterns alone, without asking the system. Utf8CutBefore steps
// back from the limit over continuation bytes, so "aé" (3 bytes) with a limit of 2 is cut at 1.
// IsUtf8 walks the text by the widths Utf8CharacterAt returns and stops at the first 0.
size_t Utf8CutBefore(const char* text, size_t textLength, size_t limit) {
  if (textLength <= limit) return textLength;
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // inside a character
  return cut;
}

size_t Utf8CharacterAt(const char* name, size_t length, size_t index) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name) + index;
  // C0 and C1 could only begin overlong forms, and F5 and up would pass U+10FFFF, so they get
  // width 0, as a stray continuation byte does.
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

bool IsUtf8(const char* text, size_t textLength) {
  for (size_t index = 0; index < textLength;) {
    size_t width = Utf8CharacterAt(text, textLength, index);
    if (width == 0) return false;
    index += width;
  }
  return true;
}
