// The part of the name rules that is the same on every platform.
#include "platform_names.h"

size_t Utf8CutBefore(const char* text, size_t textLength, size_t limit) {
  if (textLength <= limit) return textLength;
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // inside a character
  return cut;
}
