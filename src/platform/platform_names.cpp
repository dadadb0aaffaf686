// The part of the name rules that is the same on every platform.
#include "platform_names.h"

#include <cstring>

namespace {

// Reads decimal digits up to `end`, where at least one stands; yields where they end, or null.
const char* ReadNumber(const char* text, char end, unsigned long* number) {
  const char* position = text;
  unsigned long value = 0;
  for (; *position >= '0' && *position <= '9'; ++position) {
    if (value > 100000000ul) return nullptr;  // no process or attempt runs so high
    value = value * 10 + static_cast<unsigned long>(*position - '0');
  }
  if (position == text || *position != end) return nullptr;
  *number = value;
  return position;
}

}  // namespace

bool IsLeftoverName(const char* name, unsigned long* processId) {
  if (strncmp(name, ".one-", 5) != 0) return false;
  unsigned long attempt = 0;
  const char* afterId = ReadNumber(name + 5, '-', processId);
  const char* afterAttempt = afterId != nullptr ? ReadNumber(afterId + 1, '.', &attempt) : nullptr;
  return afterAttempt != nullptr && strcmp(afterAttempt, ".tmp") == 0;
}

size_t Utf8CutBefore(const char* text, size_t textLength, size_t limit) {
  if (textLength <= limit) return textLength;
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // inside a character
  return cut;
}
