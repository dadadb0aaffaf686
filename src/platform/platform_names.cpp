// The part of the name rules that is the same on every platform.
#include "platform_names.h"

#include <cstdio>
#include <cstring>

namespace {

const unsigned kTemporaryNameAttempts = 100;

// Reads a decimal number as MakeTemporaryName writes it (digits, no leading zero, at most `largest`) up to
// `end`; yields where it ends, or null.
const char* ReadNumber(const char* text, char end, uint64_t largest, uint64_t* number) {
  const char* position = text;
  uint64_t value = 0;
  for (; *position >= '0' && *position <= '9'; ++position) {
    if (position == text + 1 && *text == '0') return nullptr;  // a leading zero: not our spelling
    if (value > (largest - static_cast<uint64_t>(*position - '0')) / 10) return nullptr;
    value = value * 10 + static_cast<uint64_t>(*position - '0');
  }
  if (position == text || *position != end) return nullptr;
  *number = value;
  return position;
}

}  // namespace

void MakeTemporaryName(char* name, size_t capacity, const LeftoverName& run, unsigned attempt) {
  if (UsesWindowsNames()) {
    snprintf(name, capacity, ".one-%lu-%u.tmp", run.processId, attempt);
  } else {
    snprintf(name, capacity, ".one-%llu-%lu-%u.tmp", static_cast<unsigned long long>(run.pidNamespace), run.processId,
             attempt);
  }
}

bool IsLeftoverName(const char* name, LeftoverName* run) {
  if (strncmp(name, ".one-", 5) != 0) return false;
  const char* position = name + 4;
  uint64_t pidNamespace = 0;
  if (!UsesWindowsNames() && (position = ReadNumber(position + 1, '-', UINT64_MAX, &pidNamespace)) == nullptr) {
    return false;
  }
  uint64_t processId = 0;
  uint64_t attempt = 0;
  position = ReadNumber(position + 1, '-', 0xFFFFFFFFu, &processId);
  if (position != nullptr) position = ReadNumber(position + 1, '.', kTemporaryNameAttempts - 1, &attempt);
  if (position == nullptr || strcmp(position, ".tmp") != 0) return false;
  *run = {pidNamespace, static_cast<unsigned long>(processId)};
  return true;
}

size_t Utf8CutBefore(const char* text, size_t textLength, size_t limit) {
  if (textLength <= limit) return textLength;
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // inside a character
  return cut;
}
