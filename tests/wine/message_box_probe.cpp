// Asks AllocChar for memory that the allocation refuses, so the real Windows warning box appears.
// It prints a line before the call and one after it, which tells the test when the call returned.
#include <cstdio>
#include <cstring>

#include "archive.h"
#include "platform_fakes.h"

int main() {
  char* buffer = nullptr;
  int32_t length = 0;
  if (AllocChar(buffer, length, 10) != 0) return 2;
  memcpy(buffer, "kept bytes", 10);
  gFailingAllocations = 1;
  printf("calling AllocChar\n");
  fflush(stdout);
  int result = AllocChar(buffer, length, 1000);
  printf("AllocChar returned %d, length %d, contents %.10s\n", result, static_cast<int>(length), buffer);
  fflush(stdout);
  FreeChar(buffer, length);
  return 0;
}
